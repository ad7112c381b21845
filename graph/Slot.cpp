#include "graph/Slot.h"

#include "graph/MessageQueue.h"
#include "graph/Node.h"
#include "system/Log.h"

#include <algorithm>

Slot::Slot(Node* owner, std::string name, bool multi, bool input, bool named, bool traversed)
    : name(std::move(name)), multi(multi), owner(owner) {
    owner->RegisterSlot(this, input, named, traversed);
}

Slot::~Slot() {
    MessageQueue::Instance().DropMessagesFor(this);
    if (connection) {
        connection->RemoveDependant(this);
    }
    for (const std::shared_ptr<Node>& node : connections) {
        node->RemoveDependant(this);
    }
    // Released only after the loop: a released node may be the last owner of
    // others whose slots point back into structures we are walking.
    std::vector<std::shared_ptr<Node>> list = std::move(connections);
    ReleaseDeferred(std::move(connection));
    for (std::shared_ptr<Node>& node : list) {
        ReleaseDeferred(std::move(node));
    }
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
        if (!node || Holds(node.get())) {
            return false;
        }
        connections.push_back(node);
        node->AddDependant(this);
    } else {
        if (node == connection) {
            return true;
        }
        if (connection) {
            connection->RemoveDependant(this);
        }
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
        DisconnectAll(true);
        return;
    }
    auto it = std::find(connections.begin(), connections.end(), node);
    if (it == connections.end()) {
        LOG_ERROR("Node was not found.");
        return;
    }
    std::shared_ptr<Node> removed = *it;
    removed->RemoveDependant(this);
    connections.erase(it);
    NotifyOwner(removed);
}

void Slot::DisconnectAll(bool notify) {
    if (multi) {
        std::vector<std::shared_ptr<Node>> removed = std::move(connections);
        connections.clear();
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
    if (node->DependantCount() < connections.size()) {
        return node->HasDependant(this);
    }
    return std::find_if(connections.begin(), connections.end(), [node](const std::shared_ptr<Node>& held) {
               return held.get() == node;
           }) != connections.end();
}

bool Slot::AcceptsNode(const std::shared_ptr<Node>&) {
    return true;
}

std::shared_ptr<Node> Slot::GetNode() const {
    return connection ? connection->Resolve() : nullptr;
}

Node* Slot::GetResolvedNode() const {
    return connection ? connection->ResolvedNode() : nullptr;
}

void Slot::SetGhostExposed(bool exposed) {
    ghostExposed = exposed;
    owner->Notify(MessageType::GhostExposureChanged, this, nullptr);
}

void Slot::NotifyOwner(const std::shared_ptr<Node>& source) {
    owner->Notify(MessageType::ConnectionChanged, this, source);
}
