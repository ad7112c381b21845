#include "graph/Ghost.h"

#include "graph/DepthFirst.h"
#include "graph/GraphLimits.h"
#include "graph/NodeRegistry.h"
#include "system/Log.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace {

// The nodes one walk has met. A ghost's input graph is mostly a handful of
// nodes, kept in a short array without an allocation; a larger one moves
// into a hash set.
class WalkSet {
public:
    // True when the node was not in the set.
    bool Insert(const Node* node) {
        if (Contains(node)) {
            return false;
        }
        if (!many.empty() || count == few.size()) {
            if (many.empty()) {
                many.insert(few.begin(), few.end());
            }
            many.insert(node);
        } else {
            few[count++] = node;
        }
        return true;
    }
    bool Contains(const Node* node) const {
        if (!many.empty()) {
            return many.count(node) != 0;
        }
        return std::find(few.begin(), few.begin() + count, node) != few.begin() + count;
    }

private:
    std::array<const Node*, 16> few{};
    size_t count = 0;
    std::unordered_set<const Node*> many;
};

} // namespace

Ghost::Ghost() {
    Rebuild();
}

Ghost::~Ghost() {
    // Copies are released with the ghost; the output slot and the original
    // slot drop their own connections.
    copyOf.clear();
    copies.clear();
}

void Ghost::HandleMessage(const NodeMessage& message) {
    switch (message.type) {
    case MessageType::ConnectionChanged:
        if (message.slot == &originalSlot) {
            Rebuild();
        }
        break;
    case MessageType::InputsChanged:
    case MessageType::InterfaceChanged:
        // The node stored in "Original", unresolved; while it is empty, a
        // change without a source (the ghost's own slots going empty) is a
        // change of that empty original too, and the ghost rebuilds on it:
        // a cheap rebuild to nothing that tells the dependants again.
        if (message.source == originalSlot.GetConnectedNode()) {
            Rebuild();
        }
        break;
    default:
        break;
    }
}

std::shared_ptr<Node> Ghost::GetCopyOf(const std::shared_ptr<Node>& node) const {
    auto it = copyOf.find(node);
    return it == copyOf.end() ? nullptr : it->second;
}

void Ghost::FindCopies(const std::shared_ptr<Node>& ghosted, std::vector<std::shared_ptr<Node>>& copyList) {
    // A node needs a copy when one of its inputs is ghost-exposed or takes
    // input from a node that needs one. Walked depth first in input order with
    // a stack of our own (a chain may be far deeper than the call stack), so
    // the list comes out in post-order: every node after its inputs.
    struct Frame {
        explicit Frame(std::shared_ptr<Node> node) : node(std::move(node)) {}

        std::shared_ptr<Node> node;
        size_t slot = 0;
        std::vector<std::shared_ptr<Node>> connections;
        size_t connection = 0;
        bool needed = false;
    };
    WalkSet visited;
    WalkSet needsCopy;
    std::vector<Frame> stack;
    // Enters node, or for a node met before adds what was found for it then.
    auto enter = [&](const std::shared_ptr<Node>& node, Frame* from) -> std::optional<Frame> {
        if (visited.Insert(node.get())) {
            return Frame(node);
        }
        if (from && needsCopy.Contains(node.get())) {
            from->needed = true;
        }
        return std::nullopt;
    };
    auto nextInput = [&](Frame& frame) -> std::optional<Frame> {
        while (true) {
            if (frame.connection < frame.connections.size()) {
                std::shared_ptr<Node> next = frame.connections[frame.connection++];
                if (std::optional<Frame> child = enter(next, &frame)) {
                    return child;
                }
                continue;
            }
            const std::vector<Slot*>& slots = frame.node->GetInputs();
            if (frame.slot >= slots.size()) {
                return std::nullopt;
            }
            Slot* slot = slots[frame.slot++];
            if (slot->IsGhostExposed()) {
                frame.needed = true;
            } else if (slot->IsMulti()) {
                frame.connections = slot->GetConnections();
                frame.connection = 0;
            } else if (!slot->IsOnDefault() && slot->GetConnectedNode()) {
                std::shared_ptr<Node> next = slot->GetConnectedNode();
                if (std::optional<Frame> child = enter(next, &frame)) {
                    return child;
                }
            }
        }
    };
    auto leave = [&](Frame& done, Frame* parent) {
        if (done.needed) {
            copyList.push_back(done.node);
            needsCopy.Insert(done.node.get());
            if (parent) {
                parent->needed = true;
            }
        }
    };
    if (std::optional<Frame> root = enter(ghosted, nullptr)) {
        stack.push_back(std::move(*root));
    }
    WalkDepthFirst(stack, nextInput, leave);
}

int Ghost::NestingDepth() const {
    int depth = 1;
    const Node* below = originalSlot.GetConnectedNode().get();
    // Stops one past the limit: that is all the caller needs to know, and a
    // cycle of ghosts (which the loader refuses) cannot keep it walking.
    while (below && below->IsGhost() && depth <= GraphLimits::MaxGhostNesting) {
        ++depth;
        below = static_cast<const Ghost*>(below)->originalSlot.GetConnectedNode().get();
    }
    return depth;
}

void Ghost::Rebuild() {
    // A ghost over the nesting limit stands for nothing. Once it does, it
    // stays quiet while the chain below it changes: telling the ghosts above
    // would only rebuild them into nothing again, a whole chain per change.
    const bool tooDeep = NestingDepth() > GraphLimits::MaxGhostNesting;
    if (tooDeep && nestedTooDeep) {
        return;
    }
    if (tooDeep) {
        LOG_ERROR(
            "Ghost \"%s\" is nested more than %d ghosts deep (a ghost of a ghost of ...); it stands for "
            "nothing",
            GetName().c_str(), GraphLimits::MaxGhostNesting);
    }
    nestedTooDeep = tooDeep;

    std::shared_ptr<Node> ghosted = tooDeep ? nullptr : originalSlot.GetNode();
    std::vector<std::shared_ptr<Node>> copyList;
    if (ghosted) {
        FindCopies(ghosted, copyList);
    }

    // A copy of a node the registry cannot create (another ghost's product, a
    // default value node) is impossible; rather than half-building the ghost,
    // it stands for nothing.
    for (const std::shared_ptr<Node>& node : copyList) {
        if (!copyOf.count(node) && !NodeRegistry::Instance().TryFindByType(*node)) {
            LOG_ERROR("Ghost \"%s\" cannot copy node \"%s\": its class cannot be created", GetName().c_str(),
                      node->GetName().c_str());
            copyList.clear();
            ghosted.reset();
            break;
        }
    }

    ClearSlots();
    RegisterSlot(&originalSlot, false, true, true);

    std::set<std::shared_ptr<Node>> newCopies;
    std::map<std::shared_ptr<Node>, std::shared_ptr<Node>> newCopyOf;
    auto copyFor = [&](const std::shared_ptr<Node>& node) -> std::shared_ptr<Node> {
        if (!node) {
            return nullptr;
        }
        auto it = newCopyOf.find(node);
        return it == newCopyOf.end() ? node : it->second;
    };

    for (const std::shared_ptr<Node>& source : copyList) {
        std::shared_ptr<Node> copy;
        auto old = copyOf.find(source);
        if (old != copyOf.end()) {
            copy = old->second;
        } else {
            copy = NodeRegistry::Instance().FindByType(*source).Create();
        }
        copy->CopyFrom(source);
        newCopies.insert(copy);
        newCopyOf[source] = copy;

        const std::vector<Slot*> sourceInputs = source->GetInputs();
        const std::vector<Slot*> copyInputs = copy->GetInputs();
        size_t count = std::min(sourceInputs.size(), copyInputs.size());
        for (size_t i = 0; i < count; ++i) {
            Slot* a = copyInputs[i];
            Slot* b = sourceInputs[i];
            if (b->IsGhostExposed()) {
                RegisterSlot(a, true, true, true);
                // (A slot whose default node is not made cannot share it.)
                if (b->IsOnDefault() && !a->HasUnmadeDefault() && !b->HasUnmadeDefault() &&
                    a->GetConnectedNode() == b->GetConnectedNode()) {
                    // The copy gets its own default back instead of sharing
                    // the copied node's default node.
                    a->DisconnectAll(true);
                }
            } else if (b->IsMulti()) {
                std::vector<std::shared_ptr<Node>> connections = b->GetConnections();
                for (const std::shared_ptr<Node>& connection : connections) {
                    a->Connect(copyFor(connection));
                }
            } else {
                a->Connect(copyFor(b->GetConnectedNode()));
            }
        }
    }

    if (!copyList.empty()) {
        output.Connect(copyFor(ghosted));
    } else {
        output.Connect(ghosted);
    }

    copies = std::move(newCopies);
    copyOf = std::move(newCopyOf);
    NotifyDependants(MessageType::InterfaceChanged);
}
