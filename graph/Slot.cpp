/*
 * Keeps a slot's connections and, for each stored node, the slot's entry among that node's
 * dependants. Connect asks AcceptsNode and passes to ConnectAccepted; these and the disconnect
 * calls post ConnectionChanged to the owner. The destructor removes the slot from those dependant
 * lists and releases the nodes it held through ReleaseDeferred, so deep chains do not recurse.
 */
#include "graph/Slot.h"

#include "graph/MessageQueue.h"
#include "graph/Node.h"
#include "system/Log.h"

#include <algorithm>
#include <memory>

Slot::Slot(Node* owner, std::string_view name, const SlotFlags& flags)
    : name(name), owner(owner), meaning(flags.meaning ? flags.meaning : ""), multi(flags.multi) {
    // Which union member is live depends on multi and must be constructed by hand here; the
    // destructor ends the same one.
    if (multi) {
        std::construct_at(&connections);
    } else {
        std::construct_at(&connection);
    }
    // Registration comes last, once the name and connection storage exist; owner is dereferenced
    // here, so it cannot be null.
    owner->RegisterSlot(this, flags.input, flags.named, flags.traversed);
}

Slot::~Slot() {
    Node::NoteSlotDestroyed(this);
    MessageQueue::Instance().DropMessagesFor(this);
    // Released only once the slot has let go of them: a released node may be
    // the last owner of others whose slots point back into structures we are
    // walking.
    if (multi) {
        std::vector<std::shared_ptr<Node>> list;
        if (connections) {
            for (const std::shared_ptr<Node>& node : *connections) {
                node->RemoveDependant(this);
            }
            // The handles are moved out before the union member is destroyed, so they are released
            // only afterwards, one by one, through ReleaseDeferred.
            list = std::move(*connections);
        }
        std::destroy_at(&connections);
        for (std::shared_ptr<Node>& node : list) {
            ReleaseDeferred(std::move(node));
        }
    } else {
        if (connection) {
            connection->RemoveDependant(this);
        }
        std::shared_ptr<Node> held = std::move(connection);
        std::destroy_at(&connection);
        ReleaseDeferred(std::move(held));
    }
}

const std::shared_ptr<Node>& Slot::NoNode() {
    static const std::shared_ptr<Node> none;
    return none;
}

namespace {

struct DeferredReleases {
    std::vector<std::shared_ptr<Node>> parked;
    bool releasing = false;
};

DeferredReleases& Deferred() {
    // Never destroyed: nodes released during static destruction still park here.
    static DeferredReleases* deferred = new DeferredReleases();
    return *deferred;
}

} // namespace

// Example: releasing A's last handle destroys A's slot, which calls this with B; releasing is set,
// so B is parked, and this outer call resets B once A is gone, then any C parked by B, keeping the
// stack one node deep.
void Slot::ReleaseDeferred(std::shared_ptr<Node> node) {
    if (!node) {
        return;
    }
    DeferredReleases& deferred = Deferred();
    if (deferred.releasing) {
        deferred.parked.push_back(std::move(node));
        return;
    }
    deferred.releasing = true;
    node.reset();
    // Resetting a parked node can park more, so the loop runs until the list stays empty.
    while (!deferred.parked.empty()) {
        std::shared_ptr<Node> next = std::move(deferred.parked.back());
        deferred.parked.pop_back();
        next.reset();
    }
    deferred.releasing = false;
}

bool Slot::Connect(const std::shared_ptr<Node>& node) {
    if (node && !AcceptsNode(node)) {
        return false;
    }
    return ConnectAccepted(node);
}

bool Slot::ConnectAccepted(const std::shared_ptr<Node>& node) {
    if (multi) {
        // A multi slot refuses null and a node it already holds, returning false with no message.
        if (!node || Holds(node.get())) {
            return false;
        }
        if (!connections) {
            connections = std::make_unique<std::vector<std::shared_ptr<Node>>>();
        }
        connections->push_back(node);
        node->AddDependant(this);
    } else {
        // Reconnecting the held node, or null to an empty slot, succeeds without a change or a
        // message.
        if (node == connection) {
            return true;
        }
        if (connection) {
            connection->RemoveDependant(this);
        }
        // The old node is held until the new one is stored and registered; its release, which may
        // destroy further nodes, comes at the end of this block.
        std::shared_ptr<Node> previous = std::move(connection);
        connection = node;
        if (node) {
            node->AddDependant(this);
        }
    }
    NotifyOwner(node);
    return true;
}

void Slot::Disconnect(const std::shared_ptr<Node>& node) {
    if (!multi) {
        // A single slot ignores the node given and clears whatever it holds.
        DisconnectAll(true);
        return;
    }
    const std::vector<std::shared_ptr<Node>>& list = GetConnections();
    auto it = std::find(list.begin(), list.end(), node);
    // A node that is not held is logged and nothing changes; no message is posted.
    if (it == list.end()) {
        LOG_ERROR("Node was not found.");
        return;
    }
    // Copied before the erase, so the node stays alive and the message can still name it.
    std::shared_ptr<Node> removed = *it;
    removed->RemoveDependant(this);
    connections->erase(it);
    NotifyOwner(removed);
}

void Slot::DisconnectAll(bool notify) {
    if (multi) {
        std::vector<std::shared_ptr<Node>> removed;
        if (connections) {
            // A moved-from vector is in an unspecified state, so clear makes the slot's list
            // certainly empty.
            removed = std::move(*connections);
            connections->clear();
        }
        for (const std::shared_ptr<Node>& node : removed) {
            node->RemoveDependant(this);
        }
    } else {
        std::shared_ptr<Node> removed = std::move(connection);
        connection.reset();
        if (removed) {
            removed->RemoveDependant(this);
        }
    }
    if (notify) {
        // One message with a null source stands for every removed node, however many.
        NotifyOwner(nullptr);
    }
}

bool Slot::Holds(const Node* node) const {
    if (!node) {
        return false;
    }
    if (!multi) {
        return connection.get() == node;
    }
    // A node a slot holds lists the slot among its dependants, and only then.
    const std::vector<std::shared_ptr<Node>>& list = GetConnections();
    // Scans the shorter list: with 1000 connections and a node that has 3 dependants, the 3
    // dependants are checked instead of the 1000 connections.
    if (node->DependantCount() < list.size()) {
        return node->HasDependant(this);
    }
    return std::find_if(list.begin(), list.end(), [node](const std::shared_ptr<Node>& held) {
               return held.get() == node;
           }) != list.end();
}

// The base slot accepts every node; Connect asks only for non-null nodes.
bool Slot::AcceptsNode(const std::shared_ptr<Node>&) {
    return true;
}

std::shared_ptr<Node> Slot::GetNode() const {
    const std::shared_ptr<Node>& node = GetConnectedNode();
    // GetConnectedNode may first make a value slot's default node; a multi slot gives null.
    return node ? node->Resolve() : nullptr;
}

const std::vector<std::shared_ptr<Node>>& Slot::GetConnections() const {
    static const std::vector<std::shared_ptr<Node>> none;
    // One static empty list serves single slots and multi slots not yet connected, so the returned
    // reference stays valid.
    return multi && connections ? *connections : none;
}

bool Slot::ConnectsAGhost() const {
    // Reads the field directly rather than through GetConnectedNode, so an unmade default stays
    // unmade.
    return !multi && !defaultUnmade && connection && connection->IsGhost();
}

Node* Slot::GetResolvedNode() const {
    const std::shared_ptr<Node>& node = GetConnectedNode();
    return node ? node->ResolvedNode() : nullptr;
}

void Slot::SetGhostExposed(bool exposed) {
    ghostExposed = exposed;
    // The message is posted even when the exposure did not change.
    owner->Notify(MessageType::GhostExposureChanged, this, nullptr);
}

void Slot::NotifyOwner(const std::shared_ptr<Node>& source) {
    owner->Notify(MessageType::ConnectionChanged, this, source);
}
