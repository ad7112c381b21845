// Hostile and broken texts through the whole loader: nothing may crash, hang
// or read out of bounds (the sanitizer build is the one that tells), and every
// text that is not a document is reported as such.

#include "document/DocumentTestNodes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool IsParseError(const LogCapture& capture) {
    return capture.Contains(LogLevel::Error, "The document is not valid JSON") ||
           capture.Contains(LogLevel::Error, "The document nests arrays and objects deeper");
}

bool IsNotADocument(const LogCapture& capture) {
    return capture.Contains(LogLevel::Error, ", not an object with \"nodes\"") ||
           capture.Contains(LogLevel::Error, "The document has no \"nodes\"") ||
           capture.Contains(LogLevel::Error, "The document's \"nodes\" is ");
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A document that uses every part of the format the loader reads.
const char* const ValidDocument = R"({
  "nodes": [
    {"node": "Properties", "id": 2, "name": "props", "slots": {"BPM": {"default": 128.5}}},
    {"node": "Float", "id": 3, "value": -1.25e1, "position": {"x": 10.5, "y": -3}},
    {"node": "Vec3", "id": 4, "value": {"x": 1, "y": 2, "z": 3}},
    {"node": "Doc Test Node", "id": 5, "tag": 1, "slots": {
      "float": {"ghost": true, "default": 0.5},
      "string": {"default": "text \"quoted\" \u00e9 \ud83d\ude00"},
      "vec3": {"connect": 4, "default": {"x": 0, "y": 0, "z": 0}},
      "vec4": {"default": {"x": 1, "y": 2, "z": 3, "w": 4}},
      "multi": {"connect": [3, 4]},
      "single": {"connect": 2}}},
    {"node": "ghost", "id": 6, "slots": {"float": {"default": 2}, "Original": {"connect": 5}}},
    {"node": "Graph", "id": 7, "slots": {"nodes": {"connect": [5, 6, 3]}}},
    {"node": "Document", "id": 1, "slots": {
      "graphs": {"connect": [7]}, "properties": {"connect": 2}}}
  ]
})";

} // namespace

TEST(LoadDocumentRobustness, ValidDocumentLoadsWithoutComplaint) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(ValidDocument);
    ASSERT_NE(root, nullptr);
    for (const LogCapture::Line& line : capture.Lines()) {
        EXPECT_EQ(line.level, LogLevel::Info) << line.text;
    }
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(std::static_pointer_cast<DocTestNode>(kept[0])->text.GetValue(),
              "text \"quoted\" \xC3\xA9 \xF0\x9F\x98\x80");
}

// Every file of the JSONTestSuite parsing corpus stands in for a document: it
// is rejected by the parser, or parsed and then reported for not being one.
TEST(LoadDocumentRobustness, JsonTestSuiteCorpus) {
    const fs::path folder =
        fs::path(LUMO_SOURCE_DIR) / ".." / "shared" / "corpora" / "JSONTestSuite" / "test_parsing";
    if (!fs::is_directory(folder)) {
        GTEST_SKIP() << "no corpus at " << folder;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    size_t rejected = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        std::string text = ReadBytes(file);
        LogCapture capture;
        EXPECT_EQ(LoadDocument(text), nullptr);
        bool parseError = IsParseError(capture);
        EXPECT_TRUE(parseError || IsNotADocument(capture));
        EXPECT_EQ(capture.Lines().size(), 1u) << "one line says what is wrong";
        // Texts every conforming parser accepts must get past the parser.
        if (name.starts_with("y_")) {
            EXPECT_FALSE(parseError) << capture.Lines().front().text;
        }
        rejected += parseError ? 1 : 0;
    }
    EXPECT_GT(rejected, files.size() / 2);
}

// Cut a valid document at every byte, and flip bytes at random (fixed seed):
// each variant loads or is reported, and nothing breaks.
TEST(LoadDocumentRobustness, MutatedDocuments) {
    const std::string valid = ValidDocument;
    for (size_t length = 0; length < valid.size(); ++length) {
        LogCapture capture;
        std::shared_ptr<Document> root = LoadDocument(valid.substr(0, length));
        EXPECT_EQ(root, nullptr) << "cut at " << length;
        ASSERT_TRUE(IsParseError(capture)) << "cut at " << length;
    }

    // Bytes that change the structure more often than random ones do.
    const std::string interesting = "{}[]\",:0123456789-+.eE \\ntfu\x80\xff";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> position(0, valid.size() - 1);
    std::uniform_int_distribution<int> flips(1, 4);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<size_t> pick(0, interesting.size() - 1);
    size_t loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        for (int i = flips(random); i > 0; --i) {
            char& byte = text[position(random)];
            byte = (random() & 1) ? interesting[pick(random)] : static_cast<char>(anyByte(random));
        }
        LogCapture capture;
        std::shared_ptr<Document> root = LoadDocument(text);
        loaded += root ? 1 : 0;
        if (root) {
            std::vector<std::shared_ptr<Node>> collected;
            CollectNodes(root, collected);
            for (const std::shared_ptr<Node>& node : collected) {
                node->Update();
            }
        }
    }
    // Some mutations leave a loadable document, some do not.
    EXPECT_GT(loaded, 0u);
    EXPECT_LT(loaded, 3000u);
}
