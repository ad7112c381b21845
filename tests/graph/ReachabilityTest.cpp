#include "graph/Reachability.h"
#include "graph/Ghost.h"
#include "graph/GraphTestNodes.h"

#include <gtest/gtest.h>

namespace {

// A node with a traversed slot that is not an input and has no name.
class HiddenInputNode : public Node {
public:
    Slot hidden{this, "", {.input = false, .named = false}};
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

namespace {

// Uses what its "link" holds the way messages see it (a dependant), but the
// slot is not traversed: it is no edge of the upstream relation.
class LinkNode : public TestNode {
public:
    Slot link{this, "", {.input = false, .named = false, .traversed = false}};
};

// A chain of count nodes, each holding the one before in "single"; all are
// also held by one wide multi slot of holder.
std::vector<std::shared_ptr<TestNode>> HeldChain(size_t count, const std::shared_ptr<TestNode>& holder) {
    std::vector<std::shared_ptr<TestNode>> chain;
    for (size_t i = 0; i < count; ++i) {
        chain.push_back(std::make_shared<TestNode>());
        EXPECT_TRUE(holder->multi.Connect(chain.back()));
        if (i > 0) {
            EXPECT_TRUE(chain[i]->single.Connect(chain[i - 1]));
        }
    }
    return chain;
}

} // namespace

// Both walks long: the answer is the upstream relation's, whichever walk ends
// first, and the same when asked again (the walks leave no marks behind that
// matter).
TEST(ReachesUpstream, LongWalksOnBothSides) {
    auto holder = std::make_shared<TestNode>();
    std::vector<std::shared_ptr<TestNode>> chain = HeldChain(2000, holder);
    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_TRUE(ReachesUpstream(chain.back(), chain.front().get()));
        EXPECT_TRUE(ReachesUpstream(chain[1500], chain[500].get()));
        EXPECT_FALSE(ReachesUpstream(chain.front(), chain.back().get()));
        EXPECT_FALSE(ReachesUpstream(chain[500], chain[1500].get()));
        EXPECT_TRUE(ReachesUpstream(holder, chain[1000].get()));
        EXPECT_FALSE(ReachesUpstream(chain[1000], holder.get()));
    }
}

// A path that only messages take (a slot that is not traversed) makes nothing
// upstream, even when it is the short way round.
TEST(ReachesUpstream, MessageOnlyPathsAreNotUpstream) {
    auto holder = std::make_shared<TestNode>();
    std::vector<std::shared_ptr<TestNode>> chain = HeldChain(500, holder);
    auto linker = std::make_shared<LinkNode>();
    ASSERT_TRUE(linker->link.Connect(chain.back()));
    EXPECT_FALSE(ReachesUpstream(linker, chain.back().get()));
    EXPECT_FALSE(ReachesUpstream(linker, chain.front().get()));
    // With a traversed path as well, however long, the answer is true.
    ASSERT_TRUE(linker->single.Connect(chain.front()));
    EXPECT_TRUE(ReachesUpstream(linker, chain.front().get()));
    ASSERT_TRUE(linker->multi.Connect(chain[250]));
    EXPECT_TRUE(ReachesUpstream(linker, chain[3].get()));
    EXPECT_FALSE(ReachesUpstream(linker, chain[300].get()));
}
