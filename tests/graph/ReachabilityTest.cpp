#include "graph/Reachability.h"
#include "graph/Ghost.h"
#include "graph/GraphTestNodes.h"

#include <gtest/gtest.h>

namespace {

// A node with a traversed slot that is not an input and has no name.
class HiddenInputNode : public Node {
public:
    Slot hidden{this, "", false, false, false, true};
};

} // namespace

LUMO_REGISTER_NODE_CLASS(ReachabilityTestNode, "Reachability Test Node", TestNode)

TEST(ReachesUpstream, FollowsStoredConnectionsOfTraversedSlots) {
    auto a = std::make_shared<TestNode>();
    auto b = std::make_shared<TestNode>();
    auto c = std::make_shared<PassFloatNode>();
    auto hidden = std::make_shared<HiddenInputNode>();
    auto lone = std::make_shared<TestNode>();
    // a <- single b <- multi hidden <- hidden c
    a->single.Connect(b);
    b->multi.Connect(hidden);
    hidden->hidden.Connect(c);

    EXPECT_TRUE(ReachesUpstream(a, a.get())) << "a node reaches itself";
    EXPECT_TRUE(ReachesUpstream(a, b.get()));
    EXPECT_TRUE(ReachesUpstream(a, hidden.get()));
    EXPECT_TRUE(ReachesUpstream(a, c.get()));
    EXPECT_TRUE(ReachesUpstream(a, c->in.DefaultNode().get())) << "default nodes are upstream too";
    EXPECT_FALSE(ReachesUpstream(c, a.get())) << "only upstream";
    EXPECT_FALSE(ReachesUpstream(a, lone.get()));
    EXPECT_FALSE(ReachesUpstream(nullptr, a.get()));
}

TEST(ReachesUpstream, GoesThroughGhostsToWhatTheyStandFor) {
    auto original = std::make_shared<TestNode>();
    auto source = std::make_shared<PassFloatNode>();
    original->value.Connect(source);
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(original);
    EXPECT_TRUE(ReachesUpstream(ghost, original.get()));
    EXPECT_TRUE(ReachesUpstream(ghost, source.get()));

    // With an exposed input the ghost stands for a copy, whose exposed slot
    // is fed by a node the original does not know.
    auto registered = NodeRegistry::Instance().FindByName("Reachability Test Node")->Create();
    auto exposedOwner = std::static_pointer_cast<TestNode>(registered);
    exposedOwner->value.SetGhostExposed(true);
    auto ghostOfExposed = std::make_shared<Ghost>();
    ghostOfExposed->originalSlot.Connect(exposedOwner);
    std::shared_ptr<Node> copy = ghostOfExposed->Resolve();
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, exposedOwner);
    auto feed = std::make_shared<PassFloatNode>();
    ASSERT_TRUE(ghostOfExposed->FindSlot("value")->Connect(feed));
    EXPECT_TRUE(ReachesUpstream(ghostOfExposed, copy.get()));
    EXPECT_TRUE(ReachesUpstream(ghostOfExposed, feed.get()));
    EXPECT_FALSE(ReachesUpstream(exposedOwner, feed.get()));
}
