/*
 * Drives LoadDocument over JSON text and checks both the graph it builds and what it logs through
 * LogCapture. The tests show a first pass that creates nodes in array order and runs each class's
 * reader, then a second pass that makes connections, so a slot may name a node that appears later.
 * DocumentKeeping appends a root holding the listed ids, and KeptNodes hands them back in that
 * order. DocTestReaderCalls records every reader run with its tag, name, position, connection
 * count and a weak pointer to the node, so tests can see call order and whether a node outlived
 * loading.
 */
#include "document/JSONDeserializer.h"
#include "document/DocumentTestNodes.h"
#include "graph/Ghost.h"
#include "support/LogCapture.h"
#include "support/LogText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Yields null for any node that is not a DocTestNode, which is why callers assert on the result
// before using it.
std::shared_ptr<DocTestNode> AsTest(const std::shared_ptr<Node>& node) {
    return std::dynamic_pointer_cast<DocTestNode>(node);
}

float FloatValue(const std::shared_ptr<Node>& node) {
    auto* value = dynamic_cast<ValueNode<float>*>(node.get());
    // NaN for anything that is not a float value node: NaN equals nothing, so an EXPECT_EQ against
    // a wrong node type fails rather than passing by chance.
    return value ? *value->GetValue() : NAN;
}

bool HasErrors(const LogCapture& capture) {
    for (const LogCapture::Line& line : capture.Lines()) {
        // Warnings count as well as errors: any level other than Info makes this true.
        if (line.level != LogLevel::Info) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(JSONDeserializer, EmptyNodesGiveNoRootAndTheThreeProgressLines) {
    LogCapture capture;
    // With no Document node there is nothing to root the graph, so the result is null rather than
    // an empty document.
    EXPECT_EQ(LoadDocument(R"({"nodes": []})"), nullptr);
    // Exactly three lines means the progress messages alone, with no fault reported for an empty
    // array.
    ASSERT_EQ(capture.Lines().size(), 3u) << AllLogText(capture);
    const char* expected[] = {"Loading nodes...", "Loading connections...", "Loading done."};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(capture.Lines()[i].level, LogLevel::Info);
        EXPECT_EQ(capture.Lines()[i].message, expected[i]);
    }
}

TEST(JSONDeserializer, RootIsTheLastDocumentAndUnreachedNodesGo) {
    // The recorded reader calls persist between tests, so each test that counts them starts from
    // an empty list.
    DocTestReaderCalls().clear();
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(R"({"nodes": [
        {"node": "Document", "id": 1, "name": "first"},
        {"node": "Doc Test Node", "id": 2},
        {"node": "Document", "id": 3, "name": "second"},
        {"node": "Float", "id": 4}
    ]})");
    ASSERT_NE(root, nullptr);
    // Of the two Document nodes, the one later in the array becomes the root.
    EXPECT_EQ(root->GetName(), "second");
    ASSERT_EQ(DocTestReaderCalls().size(), 1u);
    // The reader ran once for node 2, yet its weak pointer has expired after loading, so the node
    // did not outlive the load.
    EXPECT_TRUE(DocTestReaderCalls()[0].node.expired()) << "nothing reaches node 2 from the root";
    // Unreached nodes and the unused first Document are dropped without any report.
    EXPECT_FALSE(HasErrors(capture)) << AllLogText(capture);
}

// Pass 1 creates in array order and applies "name" and "position" before the
// class's own members; no connection exists yet, even to earlier nodes.
TEST(JSONDeserializer, CreatesInArrayOrderBeforeConnecting) {
    DocTestReaderCalls().clear();
    LogCapture capture;
    // Ids need not be ordered, positive or contiguous: 7, 5, 8, -3, 9. Node 7 connects to 5 and 9,
    // which come after it, and node -3 connects to 7, which comes before it.
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 7, "tag": 0, "slots": {"multi": {"connect": [5, 9]}}},
        {"node": "Doc Test Node", "id": 5, "tag": 1, "name": "five", "position": {"x": 1.75, "y": -2.5}},
        {"node": "Doc Test Derived", "id": 8, "tag": 99},
        {"node": "Doc Test Node", "id": -3, "tag": 2, "slots": {"multi": {"connect": [7]}}},
        {"node": "Float", "id": 9, "value": 1})",
                                                                  {-3, 8}));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(HasErrors(capture)) << AllLogText(capture);
    const auto& calls = DocTestReaderCalls();
    // Tags 0, 1 and 2 were written in array order, so matching each call's tag to its index proves
    // the readers ran in that order; the derived node's tag 99 never shows up.
    ASSERT_EQ(calls.size(), 3u) << "the derived class has no reader of its own";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].tag, i);
        // Every read sees zero connections, including node -3 whose target 7 was already created,
        // because connecting waits for the second pass.
        EXPECT_EQ(calls[i].multiConnections, 0u);
    }
    EXPECT_EQ(calls[1].name, "five");
    // The reader is expected to see each coordinate rounded down: 1.75 gives 1 and -2.5 gives -3.
    EXPECT_EQ(calls[1].position.x, 1.0f);
    EXPECT_EQ(calls[1].position.y, -3.0f);

    // Connections made in pass 2 may name later nodes: -3 -> 7 -> (5, 9).
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    // KeptNodes follows the id list {-3, 8}, so index 0 is node -3 and index 1 is the derived
    // node.
    ASSERT_EQ(kept.size(), 2u);
    auto last = AsTest(kept[0]);
    ASSERT_TRUE(last);
    // Node -3's one multi connection is node 7. Node 7's two connections are then checked in the
    // order of its connect array, 5 then 9.
    ASSERT_EQ(last->multi.GetConnections().size(), 1u);
    auto seven = AsTest(last->multi.GetConnections()[0]);
    ASSERT_TRUE(seven);
    ASSERT_EQ(seven->multi.GetConnections().size(), 2u);
    EXPECT_EQ(seven->multi.GetConnections()[0]->GetName(), "five");
    // The float node's value 1 shows that the second connection is node 9 rather than another test
    // node.
    EXPECT_EQ(FloatValue(seven->multi.GetConnections()[1]), 1.0f);
    // Node 8 is still created as the derived class, even though it records no reader call.
    EXPECT_TRUE(std::dynamic_pointer_cast<DocTestDerivedNode>(kept[1]));
}

// Two entries share id 3. Both readers run, and the first node is dropped once the second takes
// the id. The survivor carries the float default of the first entry together with the string
// default of the second.
TEST(JSONDeserializer, LaterDuplicateIdReplacesTheEarlierAndGetsBothSlotObjects) {
    DocTestReaderCalls().clear();
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 3, "tag": 0, "slots": {"float": {"default": 1.5}}},
        {"node": "Doc Test Node", "id": 3, "tag": 1, "slots": {"string": {"default": "later"}}})",
                                                                  {3}));
    EXPECT_FALSE(HasErrors(capture)) << AllLogText(capture);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(DocTestReaderCalls().size(), 2u);
    // Only the node created second survives; the first one's weak pointer has expired.
    EXPECT_TRUE(DocTestReaderCalls()[0].node.expired());
    EXPECT_EQ(DocTestReaderCalls()[1].node.lock(), kept[0]);
    auto node = AsTest(kept[0]);
    // The value 1.5 came from the first entry's slots and "later" from the second's, both landing
    // on the surviving node.
    EXPECT_EQ(node->real.GetValue(), 1.5f);
    EXPECT_EQ(node->text.GetValue(), "later");
}

// Nodes given only class and id must load without any report and keep their built-in defaults.
TEST(JSONDeserializer, ANodeWithOnlyClassAndIdKeepsEveryDefault) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 1},
        {"node": "Properties", "id": 2},
        {"node": "Vec4", "id": 3},
        {"node": "Matrix", "id": 4, "value": {"x": 1, "y": 2}})",
                                                                  {1, 2, 3, 4}));
    EXPECT_FALSE(HasErrors(capture)) << AllLogText(capture);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 4u);
    auto node = AsTest(kept[0]);
    // The float slot stays marked as on its default, not merely equal to 0.
    EXPECT_TRUE(node->real.IsOnDefault());
    EXPECT_EQ(node->real.GetValue(), 0.0f);
    EXPECT_EQ(node->text.GetValue(), "");
    EXPECT_EQ(node->vec3.GetValue(), Vec3(0, 0, 0));
    EXPECT_EQ(node->single.GetConnectedNode(), nullptr);
    EXPECT_TRUE(node->GetName().empty());
    // A Properties node starts with bpm 135.
    EXPECT_EQ(std::static_pointer_cast<PropertiesNode>(kept[1])->bpm.GetValue(), 135.0f);
    EXPECT_EQ(*std::static_pointer_cast<StaticValueNode<Vec4>>(kept[2])->GetValue(), Vec4(0, 0, 0, 0));
    // A "Matrix" reads no "value": it stays the identity.
    const Matrix& matrix = *std::static_pointer_cast<StaticValueNode<Matrix>>(kept[3])->GetValue();
    // i % 5 == 0 holds for 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix stored in 16 floats,
    // so this expects ones there and zeros everywhere else.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrix.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

// Reads every value type from a node's "value" and from slot defaults, covering integer and real
// JSON numbers, exponents, key order, extra keys and escaped strings.
TEST(JSONDeserializer, ReadsValuesAndDefaultsOfEveryValueType) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Float", "id": 1, "value": 1},
        {"node": "Float", "id": 2, "value": 1.0},
        {"node": "Float", "id": 3, "value": -2.5e-1},
        {"node": "Float", "id": 4, "value": 1e300},
        {"node": "Vec2", "id": 5, "value": {"y": 2, "x": 1, "extra": "ignored"}},
        {"node": "Vec3", "id": 6, "value": {"x": 1, "y": 2, "z": 3}},
        {"node": "Vec4", "id": 7, "value": {"x": 1, "y": 2, "z": 3, "w": 4}},
        {"node": "Doc Test Node", "id": 8, "slots": {
            "float": {"default": 0.1},
            "string": {"default": "h\u00e9\u0000!"},
            "vec2": {"default": {"x": 5, "y": 6}},
            "vec3": {"default": {"x": 5, "y": 6, "z": 7}},
            "vec4": {"default": {"x": 5, "y": 6, "z": 7, "w": 8}},
            "properties": {"default": 3},
            "single": {"default": "not read either"}}})",
                                                                  {1, 2, 3, 4, 5, 6, 7, 8}));
    // The "properties" and "single" entries carry defaults that are never checked, yet no fault
    // may be logged, so those defaults are passed over without a report.
    EXPECT_FALSE(HasErrors(capture)) << AllLogText(capture);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(FloatValue(kept[0]), 1.0f);
    // An integer 1 and a real 1.0 give the same float.
    EXPECT_EQ(FloatValue(kept[1]), 1.0f);
    EXPECT_EQ(FloatValue(kept[2]), -0.25f);
    EXPECT_EQ(FloatValue(kept[3]), INFINITY) << "a double beyond the float range rounds to infinity";
    // Vec2 members are looked up by name, so "y" before "x" still gives (1, 2), and the extra
    // member is passed over silently.
    EXPECT_EQ(*std::static_pointer_cast<StaticValueNode<Vec2>>(kept[4])->GetValue(), Vec2(1, 2));
    EXPECT_EQ(*std::static_pointer_cast<StaticValueNode<Vec3>>(kept[5])->GetValue(), Vec3(1, 2, 3));
    EXPECT_EQ(*std::static_pointer_cast<StaticValueNode<Vec4>>(kept[6])->GetValue(), Vec4(1, 2, 3, 4));
    auto node = AsTest(kept[7]);
    // The double 0.1 narrowed to float equals the literal 0.1f, and setting a default leaves the
    // slot marked as on its default.
    EXPECT_EQ(node->real.GetValue(), 0.1f);
    EXPECT_TRUE(node->real.IsOnDefault());
    EXPECT_EQ(node->text.GetValue(), std::string("h\xC3\xA9\0!", 5));
    EXPECT_EQ(node->vec2.GetValue(), Vec2(5, 6));
    EXPECT_EQ(node->vec3.GetValue(), Vec3(5, 6, 7));
    EXPECT_EQ(node->vec4.GetValue(), Vec4(5, 6, 7, 8));
}

// The ghost flag comes first and stays applied; a "connect" of the wrong
// multiplicity drops the entry's connections and its default.
TEST(JSONDeserializer, MultiSingleMismatchSkipsConnectionsAndDefault) {
    // Node 2 comes first, so every connect id exists. Each of the three slot entries below gets a
    // connect of the wrong shape: an array for the single-valued float and single slots, and a
    // bare integer for the multi slot.
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Float", "id": 2, "value": 9},
        {"node": "Doc Test Node", "id": 1, "slots": {
            "float": {"ghost": true, "connect": [2], "default": 5},
            "multi": {"connect": 2},
            "single": {"connect": [2]},
            "string": {"default": "still applied"}}})",
                                                                  {1}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    auto node = AsTest(kept[0]);
    // The ghost flag was applied before the mismatch was found, and it is not undone.
    EXPECT_TRUE(node->real.IsGhostExposed());
    EXPECT_TRUE(node->real.IsOnDefault());
    // The default 5 sat in the same entry as the bad connect, so it is dropped and the slot keeps
    // 0.
    EXPECT_EQ(node->real.GetValue(), 0.0f);
    EXPECT_TRUE(node->multi.GetConnections().empty());
    EXPECT_EQ(node->single.GetConnectedNode(), nullptr);
    // Entries without a mismatch are still applied.
    EXPECT_EQ(node->text.GetValue(), "still applied");
    // There is one error per faulty entry, each naming the slot and the node by its id and class.
    for (const char* slot : {"float", "multi", "single"}) {
        EXPECT_TRUE(capture.Has(LogLevel::Error, std::string("Multi/single slot mismatch: ") + slot +
                                                     " (Node 1 (\"Doc Test Node\"))"))
            << AllLogText(capture);
    }
}

// Slot names must match exactly. An entry naming no slot is reported and skipped, while the
// entries around it still apply.
TEST(JSONDeserializer, UnknownSlotNamesAreReportedAndTheRestApplied) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 1, "slots": {
            "Float": {"default": 1},
            "float": {"default": 2},
            "no such": {"default": 3},
            "string": {"default": "x"}}})",
                                                                  {1}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    auto node = AsTest(kept[0]);
    // Only the lower-case "float" entry lands, giving 2; the value 1 under "Float" goes nowhere.
    EXPECT_EQ(node->real.GetValue(), 2.0f);
    EXPECT_EQ(node->text.GetValue(), "x");
    // Slot names are case-sensitive; the hint names the slot that differs
    // only in case.
    EXPECT_TRUE(capture.Has(LogLevel::Error,
                            "No such slot: Float (Node 1 (\"Doc Test Node\")); did you mean \"float\"?"));
    // A name that differs from every slot in more than case gets no hint.
    EXPECT_TRUE(capture.Has(LogLevel::Error, "No such slot: no such (Node 1 (\"Doc Test Node\"))"));
    // There are two reports in all: one per unknown name, and none for the entries that matched.
    EXPECT_EQ(capture.Count("No such slot"), 2u);
}

// A connect array naming the same id twice adds that node once and warns about the repeat.
TEST(JSONDeserializer, RepeatedIdInAMultiSlotConnectsOnce) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Float", "id": 3},
        {"node": "Doc Test Node", "id": 1, "slots": {"multi": {"connect": [3, 3]}}})",
                                                                  {1}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    auto node = AsTest(kept[0]);
    ASSERT_EQ(node->multi.GetConnections().size(), 1u);
    // Node 3 lists a single dependant, so the repeat added no second back link either.
    EXPECT_EQ(node->multi.GetConnections()[0]->GetDependants().size(), 1u);
    // The repeat is reported as a warning, not an error.
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "slot \"multi\": node 3 is already connected"));
}

// "Original" is connected first wherever it stands, so the exposed slot of the
// copy exists when the members before it are applied.
TEST(JSONDeserializer, GhostOriginalIsConnectedBeforeTheOtherSlots) {
    // Node 10's float slot is flagged ghost with default 1. The ghost 11 writes its "float" entry
    // before "Original", an order that would fail if entries were applied as written.
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 10, "slots": {"float": {"ghost": true, "default": 1}}},
        {"node": "ghost", "id": 11, "name": "instance", "slots": {
            "float": {"default": 7},
            "Original": {"connect": 10}}})",
                                                                  {11}));
    EXPECT_FALSE(HasErrors(capture)) << AllLogText(capture);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    auto* ghost = dynamic_cast<Ghost*>(kept[0].get());
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetName(), "instance");
    auto original = AsTest(ghost->originalSlot.GetConnectedNode());
    ASSERT_TRUE(original);
    // The original keeps its default 1, because the ghost's default 7 went to the copy and not
    // back to node 10.
    EXPECT_EQ(original->real.GetValue(), 1.0f);
    auto copy = AsTest(ghost->Resolve());
    ASSERT_TRUE(copy);
    // Resolve gives a distinct copy, not the original node itself.
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->real.GetValue(), 7.0f);
}

// Change messages go round a cycle forever, so the connection closing one is
// refused and named; loading finishes.
TEST(JSONDeserializer, RefusesConnectionsThatCloseACycle) {
    // Each case keeps only node 1 and must log exactly one refusal, naming the connection from the
    // node later in the array. The cases are: 2 -> 1 after 1 -> 2; 1 -> 1 on its own; 3 -> 1
    // closing 1 -> Graph 2 -> 3; and two cases where the ghost is the link back to node 1.
    struct Case {
        const char* nodes;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": 2}}},
            {"node": "Doc Test Node", "id": 2, "slots": {"single": {"connect": 1}}})",
         "Node 2 (\"Doc Test Node\"), slot \"single\": connecting node 1 (\"Doc Test Node\") would close a "
         "cycle"},
        {R"({"node": "Doc Test Node", "id": 1, "slots": {"multi": {"connect": [1]}}})",
         "Node 1 (\"Doc Test Node\"), slot \"multi\": connecting node 1 (\"Doc Test Node\") would close a "
         "cycle"},
        {R"({"node": "Doc Test Node", "id": 1, "slots": {"multi": {"connect": [2]}}},
            {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3]}}},
            {"node": "Doc Test Node", "id": 3, "slots": {"single": {"connect": 1}}})",
         "Node 3 (\"Doc Test Node\"), slot \"single\": connecting node 1 (\"Doc Test Node\") would close a "
         "cycle"},
        // The ghost stands for (a copy of) node 1, and rebuilds when 1 changes.
        {R"({"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": 2}}},
            {"node": "ghost", "id": 2, "slots": {"Original": {"connect": 1}}})",
         "Node 2 (\"ghost\"), slot \"Original\": connecting node 1 (\"Doc Test Node\") would close a cycle"},
        // Node 3 feeds the exposed slot of the ghost's copy, which stands for the ghost.
        {R"({"node": "Doc Test Node", "id": 1, "slots": {"single": {"ghost": true}}},
            {"node": "ghost", "id": 2, "slots": {"Original": {"connect": 1}, "single": {"connect": 3}}},
            {"node": "Doc Test Node", "id": 3, "slots": {"single": {"connect": 2}}})",
         "Node 3 (\"Doc Test Node\"), slot \"single\": connecting node 2 (\"ghost\") would close a cycle"},
    };
    // A fresh capture per case keeps the counts of one case out of the next.
    for (const Case& c : cases) {
        LogCapture capture;
        std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(c.nodes, {1}));
        SCOPED_TRACE(c.nodes);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.expected)) << AllLogText(capture);
        EXPECT_EQ(capture.Count("would close a cycle"), 1u) << AllLogText(capture);
        EXPECT_TRUE(capture.Has(LogLevel::Info, "Loading done."));
        // The refused connection does not stop the rest: the root still keeps node 1.
        ASSERT_EQ(KeptNodes(root).size(), 1u);
        // Evaluating and collecting the loaded graph ends too.
        std::vector<std::shared_ptr<Node>> collected;
        CollectNodes(root, collected);
        for (const std::shared_ptr<Node>& node : collected) {
            node->Update();
        }
    }
}

// Connections the target slot cannot take are reported as warnings and skipped. The rest of each
// entry and the other connections still apply.
TEST(JSONDeserializer, RefusedNodesAreReportedAndTheRestConnected) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Vec3", "id": 2},
        {"node": "Properties", "id": 3},
        {"node": "Float", "id": 4, "value": 4},
        {"node": "Doc Test Node", "id": 1, "slots": {
            "float": {"connect": 2, "default": 6},
            "properties": {"connect": 4},
            "vec3": {"connect": 2},
            "multi": {"connect": [3, 4]}}})",
                                                                  {1}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    auto node = AsTest(kept[0]);
    EXPECT_TRUE(node->real.IsOnDefault());
    EXPECT_EQ(node->real.GetValue(), 6.0f) << "a refused connection still applies the default";
    EXPECT_EQ(node->properties.GetConnectedNode(), nullptr);
    // Node 2 is a Vec3, which the vec3 slot takes, so that slot leaves its default; the same node
    // was refused by the float slot.
    EXPECT_FALSE(node->vec3.IsOnDefault());
    // The multi slot takes both the Properties node and the Float node.
    EXPECT_EQ(node->multi.GetConnections().size(), 2u);
    EXPECT_TRUE(capture.Contains(
        LogLevel::Warning,
        "Node 1 (\"Doc Test Node\"), slot \"float\": the slot does not accept node 2 (\"Vec3\")"))
        << AllLogText(capture);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "slot \"properties\": the slot does not accept node 4 (\"Float\")"));
}

// Documents that break the format: each is reported, naming what and where,
// and either loading stops (no root) or only the faulty part is skipped.
TEST(JSONDeserializer, ReportsMalformedDocuments) {
    // Every skipped-element case ends with this Document, so a root must still come back once the
    // faulty element is passed over.
    const std::string root = R"({"node": "Document", "id": 1000})";
    // withRoot("7") gives {"nodes": [7, root]}, which puts the faulty element at index 0 as the
    // messages expect.
    auto withRoot = [&](const std::string& nodes) {
        return "{\"nodes\": [" + nodes + ", " + root + "]}";
    };
    struct Case {
        std::string text;
        LogLevel level;
        std::string expected;
        bool rootExpected;
    };
    // Faults in the text or its top level stop loading with no root; a bad element of "nodes" is
    // skipped; a bad member is ignored; a bad connect is skipped. Ids are limited to 32-bit signed
    // integers, so 2147483648 and -2147483649 are refused, and 1.0 or 1e2 are refused though
    // whole. Class names are case-sensitive: "float" and "Ghost" name no class. The 600 nested
    // brackets pass a 512-level limit, and the NUL case uses an explicit length of 14 so the zero
    // byte is part of the text.
    const Case cases[] = {
        // Loading stops.
        {"", LogLevel::Error, "The document is not valid JSON: The document is empty. (at byte 0)", false},
        {"nodes", LogLevel::Error, "The document is not valid JSON: Invalid value. (at byte 1)", false},
        {R"({"nodes": [],})", LogLevel::Error,
         "The document is not valid JSON: Missing a name for object member. (at byte 13)", false},
        {R"({"nodes": [NaN]})", LogLevel::Error,
         "The document is not valid JSON: Invalid value. (at byte 11)", false},
        {R"({"nodes": []} {})", LogLevel::Error,
         "The document is not valid JSON: The document root must not be followed by other values. (at byte "
         "14)",
         false},
        {R"({"nodes": [] /* c */})", LogLevel::Error, "not valid JSON", false},
        {std::string("{\"nodes\": []}\0", 14), LogLevel::Error,
         "The document is not valid JSON: a 0 byte at byte 13", false},
        {std::string(600, '[') + std::string(600, ']'), LogLevel::Error,
         "nests arrays and objects deeper than 512 levels at byte 512", false},
        {"[]", LogLevel::Error, "The document is an array, not an object with \"nodes\"", false},
        {"\"nodes\"", LogLevel::Error, "The document is a string, not an object", false},
        {"{}", LogLevel::Error, "The document has no \"nodes\"", false},
        {R"({"Nodes": [])"
         "}",
         LogLevel::Error, "The document has no \"nodes\"", false},
        {R"({"nodes": {"node": "Document", "id": 1}})", LogLevel::Error,
         "The document's \"nodes\" is an object, not an array", false},
        // The element is skipped.
        {withRoot("7"), LogLevel::Error, "\"nodes\"[0] is an integer, not a node object; it is skipped",
         true},
        {withRoot("null"), LogLevel::Error, "\"nodes\"[0] is null, not a node object", true},
        {withRoot(R"({"id": 1})"), LogLevel::Error, "\"nodes\"[0] has no \"node\" string naming its class",
         true},
        {withRoot(R"({"node": 5, "id": 1})"), LogLevel::Error,
         "\"nodes\"[0] has no \"node\" string naming its class", true},
        {withRoot(R"({"node": "Float"})"), LogLevel::Error,
         "\"nodes\"[0] (\"Float\") has no \"id\"; it is skipped", true},
        {withRoot(R"({"node": "Float", "id": 1.0})"), LogLevel::Error,
         "\"nodes\"[0] (\"Float\"): \"id\" must be an integer (no fraction or exponent, 32 bits), not a "
         "real number; it is skipped",
         true},
        {withRoot(R"({"node": "Float", "id": 1e2})"), LogLevel::Error, "\"id\" must be an integer", true},
        {withRoot(R"({"node": "Float", "id": "1"})"), LogLevel::Error,
         "\"id\" must be an integer (no fraction or exponent, 32 bits), not a string", true},
        {withRoot(R"({"node": "Float", "id": 2147483648})"), LogLevel::Error,
         "not an integer beyond 2147483647", true},
        {withRoot(R"({"node": "Float", "id": -2147483649})"), LogLevel::Error,
         "not an integer beyond 32 bits", true},
        {withRoot(R"({"node": "float", "id": 1})"), LogLevel::Error,
         "Node 1 (\"float\"): no node class has this name; it is skipped", true},
        {withRoot(R"({"node": "Ghost", "id": 1})"), LogLevel::Error,
         "Node 1 (\"Ghost\"): no node class has this name", true},
        // The member is ignored.
        {withRoot(R"({"node": "Float", "id": 1, "value": 0, "name": 5})"), LogLevel::Error,
         "Node 1 (\"Float\"): \"name\" must be a string, not an integer; it is ignored", true},
        {withRoot(R"({"node": "Float", "id": 1, "value": 0, "position": [1, 2]})"), LogLevel::Error,
         "Node 1 (\"Float\"): \"position\" must be a Vec2 object with numbers \"x\", \"y\", not an array",
         true},
        {withRoot(R"({"node": "Float", "id": 1, "value": 0, "position": {"x": 1}})"), LogLevel::Error,
         "\"position\" must be a Vec2 object", true},
        {withRoot(R"({"node": "Float", "id": 1, "value": "1"})"), LogLevel::Error,
         "Node 1 (\"Float\"): \"value\" must be a number, not a string; it is ignored", true},
        {withRoot(R"({"node": "Float", "id": 1, "value": true})"), LogLevel::Error,
         "\"value\" must be a number, not a boolean", true},
        {withRoot(R"({"node": "Vec3", "id": 1, "value": {"x": 1, "y": 2}})"), LogLevel::Error,
         "Node 1 (\"Vec3\"): \"value\" must be a Vec3 object with numbers \"x\", \"y\", \"z\", not an object",
         true},
        {withRoot(R"({"node": "Vec2", "id": 1, "value": {"x": 1, "y": null}})"), LogLevel::Error,
         "\"value\" must be a Vec2 object", true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": []})"), LogLevel::Error,
         "Node 1 (\"Doc Test Node\"): \"slots\" must be an object, not an array; its slots are not set up",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"float": 3}})"), LogLevel::Error,
         "Node 1 (\"Doc Test Node\"), slot \"float\": the entry must be an object, not an integer; it is "
         "skipped",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"float": {"ghost": 1, "default": 1}}})"),
         LogLevel::Error,
         "Node 1 (\"Doc Test Node\"), slot \"float\": \"ghost\" must be true or false, not an integer; it is "
         "ignored",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"float": {"default": "2"}}})"),
         LogLevel::Error,
         "Node 1 (\"Doc Test Node\"), slot \"float\": \"default\" must be a number, not a string; it is "
         "ignored",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"string": {"default": 2}}})"),
         LogLevel::Error, "slot \"string\": \"default\" must be a string, not an integer", true},
        {withRoot(
             R"({"node": "Doc Test Node", "id": 1, "slots": {"vec4": {"default": {"x": 1, "y": 2, "z": 3}}}})"),
         LogLevel::Error, "slot \"vec4\": \"default\" must be a Vec4 object", true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"float": {"ghost": true}}})"),
         LogLevel::Error, "Node 1 (\"Doc Test Node\"), slot \"float\": \"default\" is missing", true},
        // The connection is skipped.
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": "2"}}})"),
         LogLevel::Error,
         "Node 1 (\"Doc Test Node\"), slot \"single\": \"connect\" must be an integer or an array of "
         "integers, not a string",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": 1.0}}})"),
         LogLevel::Error, "\"connect\" must be an integer or an array of integers, not a real number", true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"multi": {"connect": null}}})"),
         LogLevel::Error, "slot \"multi\": \"connect\" must be an integer or an array of integers, not null",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"multi": {"connect": [1000, "x"]}}})"),
         LogLevel::Error,
         "Node 1 (\"Doc Test Node\"), slot \"multi\": \"connect\"[1] must be an integer, not a string; it is "
         "skipped",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": 99}}})"),
         LogLevel::Error,
         "Node 1 (\"Doc Test Node\"), slot \"single\": no node has the id 99; the connection is skipped",
         true},
        {withRoot(R"({"node": "Doc Test Node", "id": 1, "slots": {"multi": {"connect": [-7]}}})"),
         LogLevel::Error, "slot \"multi\": no node has the id -7", true},
        {withRoot(R"({"node": "ghost", "id": 1, "slots": {"Original": {"connect": 99}}})"), LogLevel::Error,
         "Node 1 (\"ghost\"), slot \"Original\": no node has the id 99", true},
        {withRoot(R"({"node": "ghost", "id": 1, "slots": {"Original": {"connect": [1000]}}})"),
         LogLevel::Error, "Multi/single slot mismatch: Original (Node 1 (\"ghost\"))", true},
        {withRoot(R"({"node": "ghost", "id": 1, "slots": {"Original": 5}})"), LogLevel::Error,
         "Node 1 (\"ghost\"), slot \"Original\": the entry must be an object", true},
        {withRoot(R"({"node": "ghost", "id": 1, "slots": {"float": {"default": 1}}})"), LogLevel::Error,
         "No such slot: float (Node 1 (\"ghost\"))", true},
    };
    for (const Case& c : cases) {
        // The 1200-character nesting case is cut to 300 characters so the trace stays readable.
        SCOPED_TRACE(c.text.size() > 300 ? c.text.substr(0, 300) : c.text);
        LogCapture capture;
        // The text is loaded as given, not through DocumentKeeping, so each case controls the
        // whole document.
        std::shared_ptr<Document> loaded = LoadDocument(c.text);
        // Contains matches part of a line, which lets short cases check just the key phrase.
        EXPECT_TRUE(capture.Contains(c.level, c.expected)) << AllLogText(capture);
        // A root comes back exactly when loading was meant to go on past the fault.
        EXPECT_EQ(loaded != nullptr, c.rootExpected);
        // Each fault is reported once.
        size_t faults = 0;
        for (const LogCapture::Line& line : capture.Lines()) {
            faults += line.level != LogLevel::Info ? 1 : 0;
        }
        // Exactly one non-Info line is allowed, so no fault is reported twice or brings a second
        // report after it.
        EXPECT_EQ(faults, 1u) << AllLogText(capture);
        // Loading either stops before the first pass or runs both passes.
        EXPECT_EQ(capture.Has(LogLevel::Info, "Loading done."), c.rootExpected) << AllLogText(capture);
    }
}
