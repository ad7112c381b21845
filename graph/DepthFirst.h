#pragma once

#include <optional>
#include <vector>

// One iterative depth-first walk, for graphs far deeper than the call stack
// could recurse through (a chain of 60 000 inputs is an ordinary test case).
//
// The caller owns the stack and its frame type: a frame is one node being
// walked plus whatever cursor says how far through its children the walk is
// (a slot index, an iterator, a copied connection list). The caller seeds the
// stack with the frames of the roots it enters, doing for each whatever
// entering means to it (marking visited, updating, drawing), then:
//
//   nextChild(Frame& top) -> std::optional<Frame>
//       Advances top's cursor to its next child that should be entered, does
//       the entering (marking it visited, ...) and returns its frame; returns
//       nothing when top has no children left. Children that are not to be
//       entered (seen before, leaves finished on the spot) are skipped inside
//       this call, so it decides both the visit order and cycle handling.
//   leave(Frame& done, Frame* parent)
//       Called once top's children are all walked, while its frame is still
//       on the stack (anything it holds stays alive through the call); parent
//       is the frame below it, or null for a root. The frame is popped after.
//
// The callbacks are template parameters, so a per-frame walk inlines them: no
// call through a function object per node. nextChild may read children lazily,
// so a list that changes while the walk runs is re-read each time.
template <typename Frame, typename NextChild, typename Leave>
void WalkDepthFirst(std::vector<Frame>& stack, NextChild&& nextChild, Leave&& leave) {
    while (!stack.empty()) {
        // The reference to top is not used past a push, which may move the stack.
        std::optional<Frame> child = nextChild(stack.back());
        if (child) {
            stack.push_back(std::move(*child));
            continue;
        }
        Frame* parent = stack.size() > 1 ? &stack[stack.size() - 2] : nullptr;
        leave(stack.back(), parent);
        stack.pop_back();
    }
}

// For walks with nothing to do on leaving a node.
struct LeaveNothing {
    template <typename Frame> void operator()(Frame&, Frame*) const {}
};
