// How lumo-check turns log records into findings: every part of a finding's
// place comes from the record's fields, so rewording a message moves nothing.

#include "programs/check/FindingCollector.h"
#include "system/Log.h"
#include "system/LogPlace.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::string NodeText(const std::optional<FindingNode>& node) {
    return node ? std::to_string(node->id) + " " + node->className + " " + node->name : "none";
}

} // namespace

TEST(FindingCollector, RewordingAMessageMovesNoFinding) {
    // Wordings that look like places: a byte offset of another number, a
    // prefix of its own, a line of a compiler log.
    const char* const wordings[] = {
        "The document is not valid JSON: Invalid value. (at byte 11)",
        "Something else went wrong at byte 999",
        "[Elsewhere::Function():12]: a message with a prefix of its own",
        "0:3(1): error: a compiler's words",
    };
    DocumentTable table = DocumentTable::Read(R"({"nodes": [
        {"node": "Float", "id": 5, "name": "speed"},
        {"node": "Pass", "id": 8, "name": "glow pass"}]})");
    int graphNode = 0;
    const std::unordered_map<const void*, int64_t> ids = {{&graphNode, 5}};

    struct Where {
        const char* what;
        LogPlace place;
    };
    const Where places[] = {
        {"a graph node at a line and byte", {.node = &graphNode, .line = 4, .byte = 17}},
        {"a stub met in a document node's work", {.documentId = 8, .stub = "postprocess/blur", .line = 3}},
        {"nowhere", {}},
    };
    for (const Where& where : places) {
        SCOPED_TRACE(where.what);
        std::vector<Finding> findings;
        {
            FindingCollector collector;
            collector.source = "demo.lumo";
            for (const char* wording : wordings) {
                LogPlaceScope place(where.place);
                LOG_ERROR("%s", wording);
            }
            collector.Resolve(ids, table, findings);
        }
        ASSERT_EQ(findings.size(), std::size(wordings));
        const Finding& first = findings[0];
        for (size_t i = 0; i < findings.size(); ++i) {
            SCOPED_TRACE(wordings[i]);
            const Finding& finding = findings[i];
            EXPECT_EQ(finding.message, wordings[i]);
            EXPECT_EQ(finding.level, LogLevel::Error);
            EXPECT_EQ(finding.source, "demo.lumo");
            EXPECT_EQ(NodeText(finding.node), NodeText(first.node));
            EXPECT_EQ(NodeText(finding.within), NodeText(first.within));
            EXPECT_EQ(finding.stub, first.stub);
            EXPECT_EQ(finding.line, first.line);
            EXPECT_EQ(finding.byte, first.byte);
        }
        EXPECT_EQ(first.line, where.place.line);
        EXPECT_EQ(first.byte.has_value(), where.place.byte != LogPlace::NoByte);
    }
}

TEST(FindingCollector, NodesStubsAndOffsetsAreNamedFromThePlace) {
    DocumentTable table = DocumentTable::Read(R"({"nodes": [
        {"node": "Float", "id": 5, "name": "speed"},
        {"node": "Pass", "id": 8, "name": "glow pass"}]})");
    int graphNode = 0;
    std::vector<Finding> findings;
    {
        FindingCollector collector;
        collector.source = "demo.lumo";
        {
            LogPlaceScope place({.node = &graphNode, .line = 4, .byte = 17});
            LOG_WARNING("one");
        }
        {
            LogPlaceScope place({.documentId = 8, .stub = "postprocess/blur", .line = 3});
            LOG_ERROR("two");
        }
        {
            LogPlaceScope place({.documentId = 12});
            LOG_ERROR("three");
        }
        collector.Resolve({{&graphNode, 5}}, table, findings);
    }
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].level, LogLevel::Warning);
    EXPECT_EQ(NodeText(findings[0].node), "5 Float speed");
    EXPECT_EQ(findings[0].line, 4);
    EXPECT_EQ(findings[0].byte, 17u);
    EXPECT_EQ(NodeText(findings[1].node), "none");
    EXPECT_EQ(NodeText(findings[1].within), "8 Pass glow pass");
    EXPECT_EQ(findings[1].stub, "postprocess/blur");
    EXPECT_EQ(findings[1].line, 3);
    EXPECT_FALSE(findings[1].byte);
    // A node the table does not list is named by its id alone.
    EXPECT_EQ(NodeText(findings[2].node), "12  ");
}

// A line that only restates a failure is left out where a problem was
// already found in the same source, by the record's flag whatever it says.
TEST(FindingCollector, RestatementsAreKnownByTheirFlagNotTheirWording) {
    std::vector<Finding> findings;
    {
        FindingCollector collector;
        collector.source = "demo.lumo";
        LOG_ERROR("the cause");
        {
            LogPlaceScope restating({.restates = true});
            LOG_WARNING("It failed, as said above.");
        }
        // Worded as a restatement elsewhere, but not flagged: a finding.
        LOG_ERROR("Shader source creation failed");
        collector.source = "loading.lumo";
        {
            // Nothing before it in this source explains it: kept.
            LogPlaceScope restating({.restates = true});
            LOG_WARNING("It failed, as said above.");
        }
        collector.Resolve({}, {}, findings);
    }
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].message, "the cause");
    EXPECT_EQ(findings[1].message, "Shader source creation failed");
    EXPECT_EQ(findings[2].message, "It failed, as said above.");
    EXPECT_EQ(findings[2].source, "loading.lumo");
}
