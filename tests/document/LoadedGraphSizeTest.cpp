// What a loaded document keeps per node: slots the document leaves at their
// default, or sets only a default for, make no default node, through loading
// and evaluation alike; and a node with its slots stays within a few hundred
// bytes of heap.
#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "nodes/FloatsToVec3Node.h"
#include "nodes/MaddNode.h"
#include "platform/PlatformHeap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapIsCountable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool HeapIsCountable = false;
#else
constexpr bool HeapIsCountable = true;
#endif
#else
constexpr bool HeapIsCountable = true;
#endif

constexpr int MaddChainLength = 2000;

// "MAdd" i adds 0.5 to node i - 1 (A), leaving B at its class default (1)
// though the document writes it, and C set to 0.5 by its default alone.
std::string MaddChain() {
    std::string text = "{\"nodes\": [\n";
    for (int i = 1; i <= MaddChainLength; ++i) {
        text += "{\"node\": \"MAdd\", \"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i) +
                "\", \"slots\": {";
        if (i > 1) {
            text += "\"A\": {\"connect\": " + std::to_string(i - 1) + ", \"default\": 0}, ";
        }
        text += "\"B\": {\"default\": 1}, \"C\": {\"default\": 0.5}}},\n";
    }
    text += "{\"node\": \"Graph\", \"id\": 0, \"slots\": {\"nodes\": {\"connect\": [";
    for (int i = 1; i <= MaddChainLength; ++i) {
        text += std::to_string(i) + (i < MaddChainLength ? ", " : "");
    }
    return text +
           "]}}},\n{\"node\": \"Document\", \"id\": -1, \"slots\": {\"graphs\": {\"connect\": [0]}}}\n]}";
}

std::vector<MaddNode*> MaddChainOf(const std::shared_ptr<Document>& root) {
    std::vector<MaddNode*> chain;
    if (!root || root->graphs.GetConnections().empty()) {
        return chain;
    }
    auto& graph = static_cast<Graph&>(*root->graphs.GetConnections()[0]);
    for (const std::shared_ptr<Node>& node : graph.nodes.GetConnections()) {
        chain.push_back(dynamic_cast<MaddNode*>(node.get()));
    }
    return chain;
}

TEST(LoadedGraphSize, DefaultsMakeNoNodeThroughLoadAndEvaluation) {
    std::shared_ptr<Document> root = LoadDocument(MaddChain());
    std::vector<MaddNode*> chain = MaddChainOf(root);
    ASSERT_EQ(chain.size(), static_cast<size_t>(MaddChainLength));
    // B * A + C along the chain: 1 * 1 + 0.5 first, then 0.5 more per node.
    EXPECT_EQ(*chain.back()->GetValue(), 1.0f + 0.5f * MaddChainLength);
    for (MaddNode* node : chain) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->a.HasUnmadeDefault(), node == chain.front());
        EXPECT_TRUE(node->b.HasUnmadeDefault());
        EXPECT_TRUE(node->c.HasUnmadeDefault());
        EXPECT_EQ(node->c.GetValue(), 0.5f);
    }
    // The loaded defaults stay live: a change reaches every node downstream.
    chain.front()->c.SetDefault(1.5f);
    EXPECT_EQ(*chain.back()->GetValue(), 2.0f + 0.5f * MaddChainLength);
}

TEST(LoadedGraphSize, ANodeWithItsSlotsStaysWithinItsBytes) {
    if (!HeapIsCountable) {
        GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
    }
    if (!Platform::HeapBytesInUse()) {
        GTEST_SKIP() << "this system's C library keeps no count of its heap";
    }
    const std::string text = MaddChain();
    const size_t before = *Platform::HeapBytesInUse();
    std::shared_ptr<Document> root = LoadDocument(text);
    const size_t after = *Platform::HeapBytesInUse();
    ASSERT_EQ(MaddChainOf(root).size(), static_cast<size_t>(MaddChainLength));
    // A "MAdd" with its three value slots is 384 bytes, its dependant list's
    // block and its place in the graph's list about 110 more (about 490 in
    // all); each default node it made would add about 200, and 16 bytes more
    // in each value slot 64.
    const double perNode = (static_cast<double>(after) - static_cast<double>(before)) / MaddChainLength;
    EXPECT_LT(perNode, 520.0) << perNode << " bytes per node";
}

TEST(LoadedGraphSize, AGhostCopySharesTheOriginalsDefaultAsBefore) {
    // The copy of "Floats To Vec3" reads the original's Z default; exposed X
    // is the ghost's own.
    const std::string text = R"({"nodes": [
        {"node": "Floats To Vec3", "id": 1, "slots": {"X": {"ghost": true, "default": 1},
                                                      "Z": {"default": 3}}},
        {"node": "ghost", "id": 2, "slots": {"Original": {"connect": 1}, "X": {"default": 5}}},
        {"node": "Graph", "id": 0, "slots": {"nodes": {"connect": [1, 2]}}},
        {"node": "Document", "id": -1, "slots": {"graphs": {"connect": [0]}}}]})";
    std::shared_ptr<Document> root = LoadDocument(text);
    ASSERT_TRUE(root);
    auto& graph = static_cast<Graph&>(*root->graphs.GetConnections()[0]);
    ASSERT_EQ(graph.nodes.GetConnections().size(), 2u);
    auto original = std::dynamic_pointer_cast<FloatsToVec3Node>(graph.nodes.GetConnections()[0]);
    auto ghost = std::dynamic_pointer_cast<Ghost>(graph.nodes.GetConnections()[1]);
    ASSERT_TRUE(original && ghost);
    auto copy = std::dynamic_pointer_cast<FloatsToVec3Node>(ghost->Resolve());
    ASSERT_TRUE(copy && copy != original);
    EXPECT_EQ(*copy->GetValue(), Vec3(5.0f, 0.0f, 3.0f));
    EXPECT_EQ(*original->GetValue(), Vec3(1.0f, 0.0f, 3.0f));
    // The original's Z default, changed later, reaches the copy too.
    original->z.SetDefault(4.0f);
    EXPECT_EQ(*copy->GetValue(), Vec3(5.0f, 0.0f, 4.0f));
    EXPECT_EQ(*original->GetValue(), Vec3(1.0f, 0.0f, 4.0f));
}

} // namespace
