#include "graph/Reachability.h"

#include "graph/Ghost.h"
#include "graph/Node.h"
#include "graph/Slot.h"

#include <span>
#include <vector>

namespace {

// A connection from untrusted data is checked by two walks taken in turns,
// one edge each:
// - up from start, along exactly the edges the answer is defined by (stored
//   connections of traversed slots, and a ghost's stand-in and copies); it
//   answers true when it meets target and false when it runs out;
// - down from target, along dependants, the way messages travel. Every edge
//   of the upward walk has a downward path back (a slot's connection lists
//   the slot among its dependants; a ghost's stand-in lists the ghost's
//   output slot, and its copies lead to that stand-in), so when this walk
//   runs out without meeting start, start cannot reach target: false.
// Whichever side is smaller decides, so a long chain costs nothing as long as
// one end of the new connection is short: wiring a chain from its top, from
// its bottom, or after a graph already holds all of it stays linear. If the
// downward walk meets start (through a message path the upward edges may not
// have), it stops and the upward walk alone decides.
//
// These two do not use WalkDepthFirst (graph/DepthFirst.h): they run in turns
// one edge at a time, an edge to a node seen before counting as a turn, and a
// ghost's stand-in and copies are all entered in one turn.

constexpr uint64_t SeenUp = 1;
constexpr uint64_t SeenDown = 2;

struct UpFrame {
    Node* node;
    size_t slot = 0;
    size_t connection = 0;
    bool ghostDone = false;
};

struct DownFrame {
    const Node* node;
    size_t dependant = 0;
};

// Kept between walks so a walk allocates nothing once they have grown.
std::vector<UpFrame>& UpStack() {
    static std::vector<UpFrame>* stack = new std::vector<UpFrame>();
    return *stack;
}

std::vector<DownFrame>& DownStack() {
    static std::vector<DownFrame>* stack = new std::vector<DownFrame>();
    return *stack;
}

// Large stacks left by a walk through a huge graph are given back.
template <typename T> void Release(std::vector<T>& stack) {
    stack.clear();
    if (stack.capacity() > 4096) {
        stack.shrink_to_fit();
    }
}

} // namespace

bool ReachesUpstream(const std::shared_ptr<Node>& start, const Node* target) {
    if (!start || !target) {
        return false;
    }
    if (start.get() == target) {
        return true;
    }
    // Messages only travel along dependants: a target nothing uses yet cannot
    // close a cycle.
    if (target->dependants.Empty()) {
        return false;
    }

    // Each walk stamps the nodes it sees with its own number, in the bits
    // above the two side flags: no visited set to build or clear.
    static uint64_t walks = 0;
    const uint64_t stamp = ++walks << 2;
    auto mark = [stamp](const Node* node, uint64_t side) {
        if ((node->reachMark & ~uint64_t{3}) != stamp) {
            node->reachMark = stamp;
        }
        if ((node->reachMark & side) != 0) {
            return false;
        }
        node->reachMark |= side;
        return true;
    };

    std::vector<UpFrame>& up = UpStack();
    std::vector<DownFrame>& down = DownStack();
    bool found = false;
    auto visitUp = [&](Node* node) {
        if (node && mark(node, SeenUp)) {
            found = found || node == target;
            up.push_back(UpFrame{node});
        }
    };
    bool downMetStart = false;
    auto visitDown = [&](const Node* node) {
        if (mark(node, SeenDown)) {
            downMetStart = downMetStart || node == start.get();
            down.push_back(DownFrame{node});
        }
    };

    // One edge of the upward walk; false when it has nothing left.
    auto stepUp = [&]() {
        while (!up.empty()) {
            UpFrame& frame = up.back();
            const std::vector<Slot*>& slots = frame.node->GetTraversed();
            if (frame.slot < slots.size()) {
                Slot* slot = slots[frame.slot];
                if (!slot->IsMulti()) {
                    ++frame.slot;
                    // An unmade default node is upstream of nothing.
                    if (!slot->HasUnmadeDefault()) {
                        visitUp(slot->GetConnectedNode().get());
                    }
                    return true;
                }
                const std::vector<std::shared_ptr<Node>>& connections = slot->GetConnections();
                if (frame.connection < connections.size()) {
                    visitUp(connections[frame.connection++].get());
                    return true;
                }
                ++frame.slot;
                frame.connection = 0;
                continue;
            }
            if (!frame.ghostDone && frame.node->IsGhost()) {
                frame.ghostDone = true;
                auto* ghost = static_cast<Ghost*>(frame.node);
                visitUp(ghost->Resolve().get());
                for (const std::shared_ptr<Node>& copy : ghost->GetCopies()) {
                    visitUp(copy.get());
                }
                return true;
            }
            up.pop_back();
        }
        return false;
    };
    // One edge of the downward walk; false when it has nothing left.
    auto stepDown = [&]() {
        while (!down.empty()) {
            DownFrame& frame = down.back();
            std::span<Slot* const> users = frame.node->dependants.Entries();
            if (frame.dependant < users.size()) {
                visitDown(users[frame.dependant++]->GetOwner());
                return true;
            }
            down.pop_back();
        }
        return false;
    };

    visitUp(start.get());
    visitDown(target);
    bool reaches = false;
    while (true) {
        if (!stepUp()) {
            break;
        }
        if (found) {
            reaches = true;
            break;
        }
        if (!downMetStart && !stepDown()) {
            break;
        }
    }
    Release(up);
    Release(down);
    return reaches;
}
