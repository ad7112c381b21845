// How the loader reads the document text: it parses a private copy of the
// text in place and walks each object's members once. Neither may show: a
// parse error names the byte rapidjson's plain parse of the text names, a
// byte order mark is skipped as that parse skips it, and a key given twice
// counts the first time as a lookup by name finds it.

#include "document/DocumentTestNodes.h"
#include "support/LogCapture.h"
#include "support/LogText.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>

namespace {

const std::string Mark = "\xEF\xBB\xBF";

// The message a parse error of the text gets, with the offset and the
// reason of rapidjson's plain DOM parse of the same text.
std::string PlainParseError(const std::string& text) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    EXPECT_TRUE(dom.HasParseError()) << text;
    return std::string("The document is not valid JSON: ") +
           rapidjson::GetParseError_En(dom.GetParseError()) + " (at byte " +
           std::to_string(dom.GetErrorOffset()) + ")";
}

} // namespace

TEST(DocumentParse, ErrorsNameTheBytePlainParsingNames) {
    const std::string texts[] = {
        R"({"nodes": [NaN]})",
        R"({"nodes": ["a\x"]})",
        R"({"nodes": ["\uD800x"]})",
        R"({"nodes": ["\u12G4"]})",
        R"({"nodes": ["unterminated)",
        "{\"nodes\": [\"a\tb\"]}",
        R"({"nodes": [{"node" "Float"}]})",
        R"({"nodes": [1.]})",
        R"({"nodes": [-]})",
        R"({"nodes": [1e]})",
        R"({"nodes": [tru]})",
        R"({"nodes": []} x)",
        R"({"no\qdes": []})",
        R"({"nodes": [)",
        // Each byte of a byte order mark is skipped where it stands, alone too.
        Mark + R"({"nodes": [NaN]})",
        Mark + R"({"nodes": ["a\x"]})",
        "\xBB\xBF{\"nodes\": [nul]}",
        "\xEF{\"nodes\": [nul]}",
        "\xEF\xBF{\"nodes\": [nul]}",
        Mark + Mark + R"({"nodes": []})",
        Mark,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        LogCapture capture;
        EXPECT_EQ(LoadDocument(text), nullptr);
        EXPECT_TRUE(capture.Has(LogLevel::Error, PlainParseError(text))) << AllLogText(capture);
    }
}

TEST(DocumentParse, NestingLimitAfterAByteOrderMarkCountsTheMark) {
    LogCapture capture;
    EXPECT_EQ(LoadDocument(Mark + std::string(600, '[') + std::string(600, ']')), nullptr);
    EXPECT_TRUE(
        capture.Contains(LogLevel::Error, "nests arrays and objects deeper than 512 levels at byte 515"))
        << AllLogText(capture);
}

TEST(DocumentParse, ADocumentAfterAByteOrderMarkLoads) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(
        Mark + DocumentKeeping(R"({"node": "Float", "id": 1, "name": "Ä \u00e9", "value": 2})", {1}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u) << AllLogText(capture);
    EXPECT_EQ(kept[0]->GetName(), "Ä é");
}

// A key given twice: the first one counts for the members the loader reads
// itself, for the node object and for a slot entry alike; a slot named twice
// is set up twice, in listing order.
TEST(DocumentParse, TheFirstOfARepeatedKeyCounts) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(
        R"({"node": "Float", "id": 2, "value": 5},
           {"node": "Float", "id": 3, "value": 6},
           {"node": "Doc Test Node", "node": "Float", "id": 1, "id": 7,
            "name": "first", "name": "second",
            "position": {"x": 4, "y": 5}, "position": {"x": 40, "y": 50},
            "slots": {"single": {"connect": 2, "connect": 3},
                      "float": {"default": 1, "default": 9, "ghost": true, "ghost": false},
                      "string": {"default": "a"}, "string": {"default": "b"}},
            "slots": {"single": {"connect": 3}}})",
        {1}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u) << AllLogText(capture);
    auto node = std::dynamic_pointer_cast<DocTestNode>(kept[0]);
    ASSERT_NE(node, nullptr) << "\"node\" is the first one";
    EXPECT_EQ(node->GetName(), "first");
    EXPECT_EQ(node->GetPosition(), Vec2(4, 5));
    ASSERT_NE(node->single.GetConnectedNode(), nullptr);
    EXPECT_EQ(node->single.GetConnectedNode()->GetName(), "");
    EXPECT_EQ(*std::dynamic_pointer_cast<ValueNode<float>>(node->single.GetConnectedNode())->GetValue(),
              5.0f);
    EXPECT_EQ(node->real.DefaultValue(), 1.0f);
    EXPECT_TRUE(node->real.IsGhostExposed());
    EXPECT_EQ(node->text.DefaultValue(), "b");
}
