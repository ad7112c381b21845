#include "graph/Reachability.h"

#include "graph/Ghost.h"
#include "graph/Node.h"
#include "graph/Slot.h"

#include <unordered_set>
#include <vector>

bool ReachesUpstream(const std::shared_ptr<Node>& start, const Node* target) {
    if (!start || !target) {
        return false;
    }
    // Messages only travel along dependants: a target nothing uses yet cannot
    // close a cycle. This keeps documents that list a chain top-down linear to
    // load instead of walking the whole chain for every connection.
    if (start.get() != target && target->GetDependants().empty()) {
        return false;
    }
    // An explicit stack: a document may chain far more nodes than the call
    // stack could recurse through.
    std::vector<Node*> pending{start.get()};
    std::unordered_set<const Node*> visited{start.get()};
    auto push = [&](Node* node) {
        if (node && visited.insert(node).second) {
            pending.push_back(node);
        }
    };
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node == target) {
            return true;
        }
        for (Slot* slot : node->GetTraversed()) {
            if (slot->IsMulti()) {
                for (const std::shared_ptr<Node>& connection : slot->GetConnections()) {
                    push(connection.get());
                }
            } else {
                push(slot->GetConnectedNode().get());
            }
        }
        if (auto* ghost = dynamic_cast<Ghost*>(node)) {
            push(ghost->Resolve().get());
            for (const std::shared_ptr<Node>& copy : ghost->GetCopies()) {
                push(copy.get());
            }
        }
    }
    return false;
}
