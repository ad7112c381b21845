/*
 * Loads a document with one Float node and three Stub nodes. It checks that a stub's "source" text
 * is analysed on load, that "slots" entries connect parameters by node id or set their defaults,
 * and that stubs whose "source" is missing or not a string stay without metadata.
 */
#include "document/DocumentTestNodes.h"
#include "shaders/StubNode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(StubDocument, ParametersOfTheSourceCanBeConnectedAndDefaulted) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Float", "id": 1, "value": 0.5},
        {"node": "Stub", "id": 2, "name": "glow",
         "source": ":name \"glow\"\r\n:param float speed\r\n:param vec3 tint\r\nSHADER {\r\n}\r\n",
         "slots": {"speed": {"connect": 1, "default": 2}, "tint": {"default": {"x": 1, "y": 0.5, "z": 0.25}}}},
        {"node": "Stub", "id": 3},
        {"node": "Stub", "id": 4, "source": 7})",
                                                                  {2, 3, 4}));
    // Only the nodes with ids 2, 3 and 4 are kept, in that order.
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 3u);
    auto stub = std::dynamic_pointer_cast<StubNode>(kept[0]);
    ASSERT_NE(stub, nullptr);
    ASSERT_NE(stub->GetMetadata(), nullptr);
    EXPECT_EQ(stub->GetMetadata()->name, "glow");
    auto* speed = dynamic_cast<ValueSlot<float>*>(stub->GetParamSlot("speed"));
    auto* tint = dynamic_cast<ValueSlot<Vec3>*>(stub->GetParamSlot("tint"));
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(tint, nullptr);
    // speed reads 0.5 from Float node 1, connected by id, rather than its default of 2, so it is
    // not on its default.
    EXPECT_EQ(speed->GetValue(), 0.5f);
    EXPECT_FALSE(speed->IsOnDefault());
    EXPECT_EQ(tint->GetValue(), Vec3(1, 0.5f, 0.25f));
    // The renamed stub names its text node too.
    EXPECT_EQ(stub->GetSourceSlot().DefaultNode()->GetName(), "glow");

    // A stub without "source", or with a source that is no string, is
    // reported and stays without metadata.
    EXPECT_EQ(std::dynamic_pointer_cast<StubNode>(kept[1])->GetMetadata(), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<StubNode>(kept[2])->GetMetadata(), nullptr);
    // Exactly two Errors are expected, one for node 3 without a source and one for node 4 with a
    // number. Each names "source" in quotes.
    size_t errors = 0;
    for (const LogCapture::Line& line : capture.Lines()) {
        errors += line.level == LogLevel::Error ? 1 : 0;
        if (line.level == LogLevel::Error) {
            EXPECT_NE(line.text.find("\"source\""), std::string::npos) << line.text;
        }
    }
    EXPECT_EQ(errors, 2u);
}
