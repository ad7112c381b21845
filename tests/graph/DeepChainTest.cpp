// Graphs far deeper than the call stack could recurse through, walked and
// released on the test's ordinary stack.

#include "graph/Ghost.h"
#include "graph/Graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr size_t Depth = 60000;

// Reads the link below it; Operate records the evaluation order.
class Link : public Node {
public:
    explicit Link(std::vector<const Node*>& operated) : operated(operated) {}
    void Operate() override { operated.push_back(this); }

    Slot below{this, "below"};
    std::vector<const Node*>& operated;
};

// Graphs chained through their "nodes" slots; returns the top, bottom first in all.
std::shared_ptr<Graph> GraphChain(std::shared_ptr<Graph>& bottom) {
    bottom = std::make_shared<Graph>();
    std::shared_ptr<Graph> top = bottom;
    for (size_t i = 1; i < Depth; ++i) {
        auto next = std::make_shared<Graph>();
        EXPECT_TRUE(next->nodes.Connect(top));
        top = std::move(next);
    }
    return top;
}

} // namespace

TEST(DeepChain, UpdatesCollectsAndReleases) {
    std::vector<const Node*> operated;
    auto bottom = std::make_shared<Link>(operated);
    std::shared_ptr<Link> top = bottom;
    for (size_t i = 1; i < Depth; ++i) {
        auto next = std::make_shared<Link>(operated);
        ASSERT_TRUE(next->below.Connect(top));
        top = std::move(next);
    }
    std::weak_ptr<Node> watchBottom = bottom;
    bottom.reset();

    std::vector<std::shared_ptr<Node>> collected;
    CollectNodes(top, collected);
    ASSERT_EQ(collected.size(), Depth);
    EXPECT_EQ(collected.front(), watchBottom.lock());
    EXPECT_EQ(collected.back(), top);

    top->Update();
    ASSERT_EQ(operated.size(), Depth);
    for (size_t i = 0; i < Depth; ++i) {
        ASSERT_EQ(operated[i], collected[i].get()) << "at " << i;
    }
    top->Update();
    EXPECT_EQ(operated.size(), Depth);

    collected.clear();
    top.reset();
    EXPECT_TRUE(watchBottom.expired());
}

TEST(DeepChain, GhostCopiesAndReleasesAWholeChain) {
    std::shared_ptr<Graph> bottom;
    std::shared_ptr<Graph> top = GraphChain(bottom);
    auto ghost = std::make_shared<Ghost>();
    ASSERT_TRUE(ghost->originalSlot.Connect(top));
    // Nothing exposed anywhere: the ghost is the chain itself.
    EXPECT_TRUE(ghost->GetCopies().empty());
    EXPECT_EQ(ghost->Resolve(), top);

    // Exposing the bottom's input reaches the ghost as InterfaceChanged from
    // the top, and every node of the chain needs a copy.
    bottom->nodes.SetGhostExposed(true);
    ASSERT_EQ(ghost->GetCopies().size(), Depth);
    std::shared_ptr<Node> copyOfBottom = ghost->GetCopyOf(bottom);
    ASSERT_NE(copyOfBottom, nullptr);
    EXPECT_EQ(ghost->FindSlot("nodes"), copyOfBottom->FindSlot("nodes"));
    std::shared_ptr<Node> copy = ghost->Resolve();
    ASSERT_EQ(copy, ghost->GetCopyOf(top));
    for (size_t i = 1; i < Depth; ++i) {
        const std::vector<std::shared_ptr<Node>>& below = static_cast<Graph&>(*copy).nodes.GetConnections();
        ASSERT_EQ(below.size(), 1u) << "at " << i;
        copy = below.front();
    }
    EXPECT_EQ(copy, copyOfBottom);

    std::weak_ptr<Node> watchCopy = copyOfBottom;
    std::weak_ptr<Node> watchBottom = bottom;
    copy.reset();
    copyOfBottom.reset();
    bottom.reset();
    top.reset();
    ghost.reset();
    EXPECT_TRUE(watchCopy.expired());
    EXPECT_TRUE(watchBottom.expired());
}
