// The same graph listed in different orders: the loaded graph is the same,
// wide multi slots keep their array order, and a connection that closes a
// cycle is refused with the same line however long the chain around it.
// Whatever else a load shows follows the listing: the messages, the log
// lines, each node's dependants, and what a ghost is when a slot takes it.

#include "document/DocumentTestNodes.h"
#include "graph/Ghost.h"
#include "graph/MessageQueue.h"
#include "graph/NodeRegistry.h"
#include "support/LogCapture.h"
#include "support/LogText.h"
#include "timeline/MovieNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int ChainLength = 400;

// Node i holds node i - 1 in "single"; node 1 holds node `closing` when it
// is not 0, which closes a cycle through the chain.
std::string ChainNode(int id, int closing) {
    std::string text = "{\"node\": \"Doc Test Node\", \"id\": " + std::to_string(id);
    int input = id > 1 ? id - 1 : closing;
    if (input != 0) {
        text += ", \"slots\": {\"single\": {\"connect\": " + std::to_string(input) + "}}";
    }
    return text + "}";
}

std::string GraphOf(const std::vector<int>& ids) {
    std::string text = "{\"node\": \"Graph\", \"id\": 1000, \"slots\": {\"nodes\": {\"connect\": [";
    for (size_t i = 0; i < ids.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    }
    return text + "]}}}";
}

// The chain's node objects in the given order, the graph holding all of them
// first or last, and the root.
std::string ChainDocument(const std::vector<int>& order, bool graphFirst, int closing) {
    std::vector<int> ids(ChainLength);
    for (int i = 0; i < ChainLength; ++i) {
        ids[static_cast<size_t>(i)] = i + 1;
    }
    std::string text = "{\"nodes\": [\n";
    if (graphFirst) {
        text += GraphOf(ids) + ",\n";
    }
    for (int id : order) {
        text += ChainNode(id, closing) + ",\n";
    }
    if (!graphFirst) {
        text += GraphOf(ids) + ",\n";
    }
    return text + "{\"node\": \"Document\", \"id\": 1001, \"slots\": {\"graphs\": {\"connect\": [1000]}}}]}";
}

struct Order {
    const char* name;
    std::vector<int> ids;
    bool graphFirst;
};

std::vector<Order> Orders() {
    std::vector<int> topDown(ChainLength);
    for (int i = 0; i < ChainLength; ++i) {
        topDown[static_cast<size_t>(i)] = i + 1;
    }
    std::vector<int> bottomUp(topDown.rbegin(), topDown.rend());
    // Both ends first, the middle last: the last connection joins two long
    // wired halves.
    std::vector<int> middleLast;
    for (int i = 0; i < ChainLength / 2; ++i) {
        middleLast.push_back(i + 1);
        middleLast.push_back(ChainLength - i);
    }
    std::vector<int> oddsThenEvens;
    for (int i = 1; i <= ChainLength; i += 2) {
        oddsThenEvens.push_back(i);
    }
    for (int i = 2; i <= ChainLength; i += 2) {
        oddsThenEvens.push_back(i);
    }
    return {{"top-down", topDown, false},       {"bottom-up", bottomUp, false},
            {"graph first", topDown, true},     {"graph first, bottom-up", bottomUp, true},
            {"middle last", middleLast, false}, {"odds then evens", oddsThenEvens, true}};
}

} // namespace

TEST(LoadOrder, EveryOrderBuildsTheSameChain) {
    for (const Order& order : Orders()) {
        SCOPED_TRACE(order.name);
        LogCapture capture;
        std::shared_ptr<Document> root = LoadDocument(ChainDocument(order.ids, order.graphFirst, 0));
        std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
        ASSERT_EQ(kept.size(), static_cast<size_t>(ChainLength));
        EXPECT_EQ(capture.Lines().size(), 3u) << AllLogText(capture);
        for (size_t i = 0; i < kept.size(); ++i) {
            const Slot& single = std::static_pointer_cast<DocTestNode>(kept[i])->single;
            ASSERT_EQ(single.GetConnectedNode(), i == 0 ? nullptr : kept[i - 1]) << i;
        }
    }
}

// Listed so that no connection feeds a part of the chain wired before it
// (inputs first, or the graph holding the chain first, or every other node
// first), loading costs a few messages per node whatever the chain's length:
// the loader sends no messages of its own beyond what each connection makes
// the graph send.
TEST(LoadOrder, OrdersThatWireNothingBelowCostAFewMessagesPerNode) {
    MessageQueue& queue = MessageQueue::Instance();
    for (const Order& order : Orders()) {
        const std::string name = order.name;
        if (name != "top-down" && name != "graph first" && name != "odds then evens") {
            continue;
        }
        SCOPED_TRACE(order.name);
        const uint64_t before = queue.DeliveredCount();
        std::shared_ptr<Document> root = LoadDocument(ChainDocument(order.ids, order.graphFirst, 0));
        ASSERT_EQ(KeptNodes(root).size(), static_cast<size_t>(ChainLength));
        EXPECT_LE(queue.DeliveredCount() - before, uint64_t{5} * ChainLength);
    }
}

// The cycle closes with whichever of its connections is made last, that is
// the one of the node object listed last; it alone is refused.
TEST(LoadOrder, ACycleIsRefusedAtItsLastConnectionInEveryOrder) {
    for (const Order& order : Orders()) {
        SCOPED_TRACE(order.name);
        LogCapture capture;
        std::shared_ptr<Document> root =
            LoadDocument(ChainDocument(order.ids, order.graphFirst, ChainLength));
        const int last = order.ids.back();
        const int input = last > 1 ? last - 1 : ChainLength;
        const std::string expected = "Node " + std::to_string(last) +
                                     " (\"Doc Test Node\"), slot \"single\": connecting node " +
                                     std::to_string(input) + " (\"Doc Test Node\") would close a cycle";
        EXPECT_TRUE(capture.Contains(LogLevel::Error, expected)) << AllLogText(capture);
        EXPECT_EQ(capture.Count("would close a cycle"), 1u) << AllLogText(capture);
        std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
        ASSERT_EQ(kept.size(), static_cast<size_t>(ChainLength));
        size_t connected = 0;
        for (const std::shared_ptr<Node>& node : kept) {
            connected += std::static_pointer_cast<DocTestNode>(node)->single.GetConnectedNode() ? 1 : 0;
        }
        EXPECT_EQ(connected, static_cast<size_t>(ChainLength - 1));
        EXPECT_EQ(std::static_pointer_cast<DocTestNode>(kept[static_cast<size_t>(last - 1)])
                      ->single.GetConnectedNode(),
                  nullptr);
    }
}

TEST(LoadOrder, WideMultiSlotKeepsArrayOrderAndSkipsRepeats) {
    std::string nodes;
    std::string ids;
    for (int i = 1; i <= 300; ++i) {
        nodes += "{\"node\": \"Float\", \"id\": " + std::to_string(i) + ", \"value\": " + std::to_string(i) +
                 "},\n";
    }
    // Descending, with repeats of the first, a middle and the last one.
    for (int i = 300; i >= 1; --i) {
        ids += std::to_string(i) + ", ";
    }
    ids += "300, 150, 1";
    nodes +=
        "{\"node\": \"Doc Test Node\", \"id\": 500, \"slots\": {\"multi\": {\"connect\": [" + ids + "]}}}";
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(nodes, {500}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    const auto& connections = std::static_pointer_cast<DocTestNode>(kept[0])->multi.GetConnections();
    ASSERT_EQ(connections.size(), 300u);
    for (size_t i = 0; i < connections.size(); ++i) {
        ASSERT_EQ(*static_cast<ValueNode<float>&>(*connections[i]).GetValue(), static_cast<float>(300 - i))
            << i;
    }
    EXPECT_EQ(capture.Count("is already connected; the repeat is skipped"), 3u) << AllLogText(capture);
    for (int repeat : {300, 150, 1}) {
        EXPECT_TRUE(
            capture.Contains(LogLevel::Warning, "Node 500 (\"Doc Test Node\"), slot \"multi\": node " +
                                                    std::to_string(repeat) + " is already connected"));
    }
}

namespace {

// Records the sources of the InputsChanged messages it receives, by name.
class InputsRecorder : public Node {
public:
    void HandleMessage(const NodeMessage& message) override {
        if (message.type == MessageType::InputsChanged) {
            sources.push_back(message.source ? message.source->GetName() : "");
        }
    }
    Slot single{this, "single"};
    std::vector<std::string> sources;
};

} // namespace

LUMO_REGISTER_NODE_CLASS(LoadOrderInputsRecorder, "Load Order Test Recorder", InputsRecorder)

namespace {

// The node objects in the order given, kept by a graph and a root.
std::string Listing(const std::vector<std::string>& objects, const std::vector<int>& keep) {
    std::string nodes;
    for (const std::string& object : objects) {
        nodes += (nodes.empty() ? "" : ",\n") + object;
    }
    return DocumentKeeping(nodes, keep);
}

std::vector<std::string> Messages(const LogCapture& capture, LogLevel level) {
    std::vector<std::string> messages;
    for (const LogCapture::Line& line : capture.Lines()) {
        if (line.level == level) {
            messages.push_back(line.message);
        }
    }
    return messages;
}

} // namespace

// Pass 2 connects the node objects in listing order: a chain listed sink
// first sends each new connection's change down the part wired before it, so
// the sink hears of every one; listed source first, it hears of its own.
TEST(LoadOrder, ChangesTravelDownWhatTheListingWiredBefore) {
    const std::string sink =
        R"({"node": "Load Order Test Recorder", "id": 1, "name": "sink", "slots": {"single": {"connect": 2}}})";
    const std::string a =
        R"({"node": "Doc Test Node", "id": 2, "name": "a", "slots": {"single": {"connect": 3}}})";
    const std::string b =
        R"({"node": "Doc Test Node", "id": 3, "name": "b", "slots": {"single": {"connect": 4}}})";
    const std::string c = R"({"node": "Doc Test Node", "id": 4, "name": "c"})";
    struct Case {
        const char* what;
        std::vector<std::string> objects;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"sink first", {sink, a, b, c}, {"a", "a", "a"}},
        {"source first", {c, b, a, sink}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<Node>> kept = KeptNodes(LoadDocument(Listing(c.objects, {1})));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(std::static_pointer_cast<InputsRecorder>(kept[0])->sources, c.heard);
    }
}

// A typed slot asks what a ghost resolves to when it is connected: a movie
// listed before the ghost's object has set its "Original" refuses it, and its
// length leaves the ghosted clip out.
TEST(LoadOrder, AGhostIsTakenOrRefusedAsItResolvesWhenItsTurnComes) {
    const std::string movie = R"({"node": "Movie", "id": 3, "slots": {"clips": {"connect": [5, 6]}}})";
    const std::string ghost = R"({"node": "ghost", "id": 5, "slots": {"Original": {"connect": 4}}})";
    const std::string clips = R"({"node": "Clip", "id": 4, "slots": {"Clip Length": {"default": 8}}},
        {"node": "Clip", "id": 6, "slots": {"Clip Length": {"default": 4}}})";
    const std::string root = R"({"node": "Document", "id": 1, "slots": {"movie": {"connect": 3}}})";
    struct Case {
        const char* what;
        std::string nodes;
        float length;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"movie first",
         movie + ",\n" + ghost + ",\n" + clips + ",\n" + root,
         4.0f,
         {"Node 3 (\"Movie\"), slot \"clips\": the slot does not accept node 5 (\"ghost\"); the connection "
          "is skipped"}},
        {"ghost first", ghost + ",\n" + movie + ",\n" + clips + ",\n" + root, 8.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        std::shared_ptr<Document> document = LoadDocument("{\"nodes\": [" + c.nodes + "]}");
        ASSERT_NE(document, nullptr);
        auto loaded = std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetLength(), c.length);
        EXPECT_EQ(loaded->clips.GetConnections().size(), c.warnings.empty() ? 2u : 1u);
        EXPECT_EQ(Messages(capture, LogLevel::Warning), c.warnings) << AllLogText(capture);
        EXPECT_TRUE(Messages(capture, LogLevel::Error).empty()) << AllLogText(capture);
    }
}

// A ghost offers the slots its original's object has exposed by the time the
// ghost's object is connected; a slot exposed later is no slot of it then,
// and the copy made when it is exposed reads its own default.
TEST(LoadOrder, AGhostSlotNamedBeforeItsOriginalExposesItIsNoSuchSlot) {
    std::shared_ptr<Document> document;
    LogCapture capture;
    document = LoadDocument(DocumentKeeping(R"(
        {"node": "ghost", "id": 11, "slots": {"Original": {"connect": 10}, "float": {"default": 7}}},
        {"node": "Doc Test Node", "id": 10, "slots": {"float": {"ghost": true, "default": 1}}})",
                                            {11}));
    EXPECT_EQ(Messages(capture, LogLevel::Error),
              std::vector<std::string>{"No such slot: float (Node 11 (\"ghost\"))"})
        << AllLogText(capture);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(document);
    ASSERT_EQ(kept.size(), 1u);
    auto copy = std::dynamic_pointer_cast<DocTestNode>(kept[0]->Resolve());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, kept[0]->FindSlot("Original")->GetConnectedNode());
    EXPECT_EQ(copy->real.GetValue(), 0.0f);
}

// Log lines come in listing order, also when an object connects to one
// listed after it.
TEST(LoadOrder, LinesComeInListingOrder) {
    LogCapture capture;
    LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": 2}, "zzzz": {}}},
        {"node": "Doc Test Node", "id": 2, "slots": {"qqqq": {}}})",
                                 {1}));
    EXPECT_EQ(Messages(capture, LogLevel::Error),
              (std::vector<std::string>{"No such slot: zzzz (Node 1 (\"Doc Test Node\"))",
                                        "No such slot: qqqq (Node 2 (\"Doc Test Node\"))"}))
        << AllLogText(capture);
}

// A node's dependants are its users in listing order, and so is the order its
// changes reach them in, also when the first user also connects to the second.
TEST(LoadOrder, DependantsComeInListingOrder) {
    std::shared_ptr<Document> document = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 1, "slots": {"single": {"connect": 2}, "float": {"connect": 3, "default": 0}}},
        {"node": "Doc Test Node", "id": 2, "slots": {"float": {"connect": 3, "default": 0}}},
        {"node": "Float", "id": 3, "value": 2})",
                                                                      {1, 2, 3}));
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(document);
    ASSERT_EQ(kept.size(), 3u);
    auto first = std::static_pointer_cast<DocTestNode>(kept[0]);
    auto second = std::static_pointer_cast<DocTestNode>(kept[1]);
    std::vector<Slot*> users;
    for (Slot* slot : kept[2]->GetDependants()) {
        if (slot->GetOwner() != kept[2].get() && dynamic_cast<DocTestNode*>(slot->GetOwner())) {
            users.push_back(slot);
        }
    }
    EXPECT_EQ(users, (std::vector<Slot*>{&first->real, &second->real}));
}

// Every "Original" member of a ghost connects, in its place: a second one
// replaces the first, and the members after it name the slots of the new copy.
TEST(LoadOrder, EveryOriginalMemberOfAGhostConnects) {
    LogCapture capture;
    std::shared_ptr<Document> document = LoadDocument(DocumentKeeping(R"(
        {"node": "Doc Test Node", "id": 10, "slots": {"float": {"ghost": true, "default": 0}}},
        {"node": "Doc Test Node", "id": 12, "slots": {"vec2": {"ghost": true, "default": {"x": 0, "y": 0}}}},
        {"node": "Float", "id": 13, "value": 5},
        {"node": "ghost", "id": 11, "slots": {
            "Original": {"connect": 10},
            "float": {"connect": 13, "default": 0},
            "Original": {"connect": 12},
            "vec2": {"default": {"x": 1, "y": 2}}}})",
                                                                      {11}));
    EXPECT_TRUE(Messages(capture, LogLevel::Error).empty()) << AllLogText(capture);
    EXPECT_TRUE(Messages(capture, LogLevel::Warning).empty()) << AllLogText(capture);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(document);
    ASSERT_EQ(kept.size(), 1u);
    auto* ghost = dynamic_cast<Ghost*>(kept[0].get());
    ASSERT_NE(ghost, nullptr);
    auto original = std::dynamic_pointer_cast<DocTestNode>(ghost->originalSlot.GetConnectedNode());
    ASSERT_NE(original, nullptr);
    EXPECT_TRUE(original->vec2.IsGhostExposed()) << "the ghost copies node 12";
    auto copy = std::dynamic_pointer_cast<DocTestNode>(ghost->Resolve());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ghost->GetCopyOf(original), copy);
    EXPECT_EQ(ghost->FindSlot("vec2"), &copy->vec2);
    EXPECT_EQ(copy->vec2.GetValue().x, 1.0f);
    EXPECT_EQ(copy->vec2.GetValue().y, 2.0f);
    EXPECT_EQ(ghost->FindSlot("float"), nullptr);
}
