// The same graph listed in different orders: the loaded graph is the same,
// wide multi slots keep their array order, and a connection that closes a
// cycle is refused with the same line however long the chain around it.

#include "document/DocumentTestNodes.h"
#include "graph/MessageQueue.h"
#include "support/LogCapture.h"
#include "support/LogText.h"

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

// However the chain is listed, loading it delivers about as many messages as
// listing it inputs first: no connection sends its messages down a part of
// the chain that is already wired, which would cost a message per node below
// it and make the load quadratic in the chain's length.
TEST(LoadOrder, EveryOrderDeliversAsFewMessagesAsTopDown) {
    MessageQueue& queue = MessageQueue::Instance();
    std::vector<Order> orders = Orders();
    uint64_t before = queue.DeliveredCount();
    LoadDocument(ChainDocument(orders[0].ids, orders[0].graphFirst, 0));
    const uint64_t topDown = queue.DeliveredCount() - before;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        before = queue.DeliveredCount();
        std::shared_ptr<Document> root = LoadDocument(ChainDocument(order.ids, order.graphFirst, 0));
        ASSERT_EQ(KeptNodes(root).size(), static_cast<size_t>(ChainLength));
        EXPECT_LE(queue.DeliveredCount() - before, topDown + topDown / 4);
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
