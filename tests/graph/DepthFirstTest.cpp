// The shared iterative walker on plain adjacency lists: visit order with a
// diamond and a cycle, and a chain far deeper than the call stack.

#include "graph/DepthFirst.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace {

struct Frame {
    int node;
    size_t next = 0;
};

// Entering on first sight, children in list order: returns the pre- and post-order.
void Walk(const std::vector<std::vector<int>>& children, int root, std::vector<int>& pre,
          std::vector<int>& post, std::vector<int>& parents) {
    std::set<int> seen{root};
    std::vector<Frame> stack{{root}};
    pre.push_back(root);
    auto nextChild = [&](Frame& frame) -> std::optional<Frame> {
        const std::vector<int>& list = children[static_cast<size_t>(frame.node)];
        while (frame.next < list.size()) {
            int child = list[frame.next++];
            if (seen.insert(child).second) {
                pre.push_back(child);
                return Frame{child};
            }
        }
        return std::nullopt;
    };
    WalkDepthFirst(stack, nextChild, [&](Frame& done, Frame* parent) {
        post.push_back(done.node);
        parents.push_back(parent ? parent->node : -1);
    });
}

TEST(DepthFirst, DiamondAndCycleAreWalkedAsRecursionWould) {
    // 0 -> 1, 2; 1 -> 3; 2 -> 3, 0 (back to the root); 3 -> 1 (a cycle through 1).
    const std::vector<std::vector<int>> children{{1, 2}, {3}, {3, 0}, {1}};
    std::vector<int> pre;
    std::vector<int> post;
    std::vector<int> parents;
    Walk(children, 0, pre, post, parents);
    EXPECT_EQ(pre, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(post, (std::vector<int>{3, 1, 2, 0}));
    // Each node is left with the frame it was entered from below it.
    EXPECT_EQ(parents, (std::vector<int>{1, 0, 0, -1}));
}

TEST(DepthFirst, DeepChainIsWalkedWithoutRecursion) {
    constexpr int Depth = 60000;
    std::vector<std::vector<int>> children(Depth);
    for (int i = 0; i + 1 < Depth; ++i) {
        children[static_cast<size_t>(i)].push_back(i + 1);
    }
    std::vector<int> pre;
    std::vector<int> post;
    std::vector<int> parents;
    Walk(children, 0, pre, post, parents);
    ASSERT_EQ(pre.size(), size_t{Depth});
    ASSERT_EQ(post.size(), size_t{Depth});
    EXPECT_EQ(pre.front(), 0);
    EXPECT_EQ(pre.back(), Depth - 1);
    EXPECT_EQ(post.front(), Depth - 1);
    EXPECT_EQ(post.back(), 0);
}

} // namespace
