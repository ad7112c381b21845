#include "graph/Node.h"

#include "graph/MessageQueue.h"
#include "graph/Slot.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <set>

Node::~Node() {
    MessageQueue::Instance().DropMessagesFor(this);
}

std::shared_ptr<Node> Node::Resolve() {
    return shared_from_this();
}

void Node::CopyFrom(const std::shared_ptr<Node>&) {}

void Node::HandleMessage(const NodeMessage&) {}

void Node::SetName(const std::string& newName) {
    if (&newName != &name) {
        name = newName;
    }
    Notify(MessageType::InfoChanged, nullptr, nullptr);
}

void Node::SetPosition(const Vec2& newPosition) {
    position = Vec2(std::floor(newPosition.x), std::floor(newPosition.y));
}

void Node::SetTag(const NodeTag& newTag) {
    tag = newTag;
    Notify(MessageType::InfoChanged, nullptr, nullptr);
    NotifyDependants(MessageType::InfoChanged);
}

void Node::Update() {
    if (evaluated || !complete) {
        return;
    }
    if (updating) {
        // Reached again through its own inputs: the graph has a cycle. The
        // outer call finishes the evaluation.
        return;
    }
    updating = true;
    for (Slot* slot : inputs) {
        if (slot->IsMulti()) {
            // The list may change while inputs update; re-read its size each time.
            for (size_t i = 0; i < slot->GetConnections().size(); ++i) {
                std::shared_ptr<Node> input = slot->GetConnections()[i]->Resolve();
                if (input) {
                    input->Update();
                }
            }
        } else if (std::shared_ptr<Node> input = slot->GetNode()) {
            input->Update();
        }
    }
    updating = false;
    Operate();
    evaluated = true;
}

void Node::Notify(MessageType type, Slot* slot, const std::shared_ptr<Node>& source) {
    std::shared_ptr<Node> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    MessageQueue::Instance().Post(NodeMessage{source, std::move(self), slot, type});
}

void Node::NotifyDependants(MessageType type) {
    std::shared_ptr<Node> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    // The list as it stood when the call began: handlers may change it.
    std::vector<Slot*> snapshot = dependants;
    for (Slot* dependant : snapshot) {
        // Handlers run synchronously inside Notify and may have destroyed a
        // later slot of the snapshot; only slots still listed are touched.
        if (std::find(dependants.begin(), dependants.end(), dependant) != dependants.end()) {
            dependant->GetOwner()->Notify(type, dependant, self);
        }
    }
}

void Node::ReceiveMessage(const NodeMessage& message) {
    switch (message.type) {
    case MessageType::ConnectionChanged:
        complete = true;
        for (Slot* slot : inputs) {
            if (!slot->IsMulti() && !slot->GetNode()) {
                complete = false;
                break;
            }
        }
        Notify(MessageType::InputsChanged, message.slot, message.source);
        break;
    case MessageType::GhostExposureChanged:
        Notify(MessageType::InterfaceChanged, message.slot, message.source);
        break;
    case MessageType::InputsChanged:
        NotifyDependants(MessageType::InputsChanged);
        break;
    case MessageType::InterfaceChanged:
        NotifyDependants(MessageType::InterfaceChanged);
        break;
    case MessageType::OutputChanged:
        NotifyDependants(MessageType::OutputChanged);
        break;
    default:
        break;
    }
    HandleMessage(message);
}

void Node::AddDependant(Slot* slot) {
    dependants.push_back(slot);
}

void Node::RemoveDependant(Slot* slot) {
    dependants.erase(std::remove(dependants.begin(), dependants.end(), slot), dependants.end());
}

void Node::DisconnectDependants() {
    std::shared_ptr<Node> self = shared_from_this();
    while (!dependants.empty()) {
        Slot* first = dependants.front();
        size_t before = dependants.size();
        first->Disconnect(self);
        if (dependants.size() == before && dependants.front() == first) {
            // A slot that did not let go (it never held this node): drop the
            // stale entry instead of looping forever.
            RemoveDependant(first);
        }
    }
}

void Node::RegisterSlot(Slot* slot, bool input, bool named, bool traversedFlag) {
    if (input) {
        inputs.push_back(slot);
    }
    if (traversedFlag) {
        traversed.push_back(slot);
    }
    if (named) {
        slotsByName[slot->GetName()] = slot;
    }
}

void Node::ClearSlots() {
    inputs.clear();
    traversed.clear();
    slotsByName.clear();
}

Slot* Node::FindSlot(const std::string& slotName) const {
    auto it = slotsByName.find(slotName);
    return it == slotsByName.end() ? nullptr : it->second;
}

namespace {

void Visit(const std::shared_ptr<Node>& node, std::set<const Node*>& visited,
           std::vector<std::shared_ptr<Node>>& out) {
    if (!visited.insert(node.get()).second) {
        return;
    }
    for (Slot* slot : node->GetTraversed()) {
        if (slot->IsMulti()) {
            // Copy: visiting never changes connections, but stay safe if it does.
            std::vector<std::shared_ptr<Node>> connections = slot->GetConnections();
            for (const std::shared_ptr<Node>& connection : connections) {
                Visit(connection, visited, out);
            }
        } else if (!slot->IsOnDefault() && slot->GetConnectedNode()) {
            Visit(slot->GetConnectedNode(), visited, out);
        }
    }
    out.push_back(node);
}

} // namespace

void CollectNodes(const std::shared_ptr<Node>& start, std::vector<std::shared_ptr<Node>>& out) {
    std::set<const Node*> visited;
    Visit(start->shared_from_this(), visited, out);
}
