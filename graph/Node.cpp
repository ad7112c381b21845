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

namespace {

// One node whose inputs are being brought up to date. The node is kept alive
// by its handle as long as its update runs (the root by the caller).
struct UpdateFrame {
    UpdateFrame(Node* node, std::shared_ptr<Node> handle) : node(node), handle(std::move(handle)) {}

    Node* node;
    std::shared_ptr<Node> handle;
    size_t slot = 0;
    size_t connection = 0;
};

} // namespace

bool Node::BeginUpdate() {
    if (evaluated || !complete) {
        return false;
    }
    if (updating) {
        // Reached again through its own inputs: the graph has a cycle. The
        // outer visit finishes the evaluation.
        return false;
    }
    updating = true;
    return true;
}

void Node::FinishUpdate() {
    updating = false;
    Operate();
    evaluated = true;
}

void Node::Update() {
    if (!BeginUpdate()) {
        return;
    }
    // Depth first with a stack of our own: a chain of inputs may be far
    // deeper than the call stack could recurse through. Inputs are visited in
    // slot order, each before the node that reads it, as a recursive walk would.
    std::vector<UpdateFrame> stack;
    stack.emplace_back(this, nullptr);
    while (!stack.empty()) {
        UpdateFrame& frame = stack.back();
        const std::vector<Slot*>& slots = frame.node->inputs;
        if (frame.slot >= slots.size()) {
            Node* done = frame.node;
            std::shared_ptr<Node> keep = std::move(frame.handle);
            stack.pop_back();
            done->FinishUpdate();
            continue;
        }
        Slot* slot = slots[frame.slot];
        std::shared_ptr<Node> input;
        if (slot->IsMulti()) {
            // The list may change while inputs update; re-read its size each time.
            if (frame.connection < slot->GetConnections().size()) {
                input = slot->GetConnections()[frame.connection]->Resolve();
                ++frame.connection;
            } else {
                ++frame.slot;
                frame.connection = 0;
                continue;
            }
        } else {
            input = slot->GetNode();
            ++frame.slot;
        }
        if (input && input->BeginUpdate()) {
            Node* raw = input.get();
            stack.emplace_back(raw, std::move(input));
        }
    }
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

void CollectNodes(const std::shared_ptr<Node>& start, std::vector<std::shared_ptr<Node>>& out) {
    // One node whose traversed slots are being walked; multi slots are walked
    // over a copy of their list, taken when the walk reaches the slot.
    struct Frame {
        explicit Frame(std::shared_ptr<Node> node) : node(std::move(node)) {}

        std::shared_ptr<Node> node;
        size_t slot = 0;
        std::vector<std::shared_ptr<Node>> connections;
        size_t connection = 0;
    };
    // Depth first with a stack of our own, so a deep chain does not recurse.
    std::set<const Node*> visited;
    std::vector<Frame> stack;
    auto visit = [&](const std::shared_ptr<Node>& node) {
        if (visited.insert(node.get()).second) {
            stack.emplace_back(node);
        }
    };
    visit(start->shared_from_this());
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.connection < frame.connections.size()) {
            std::shared_ptr<Node> next = frame.connections[frame.connection++];
            visit(next);
            continue;
        }
        const std::vector<Slot*>& slots = frame.node->GetTraversed();
        if (frame.slot >= slots.size()) {
            out.push_back(std::move(frame.node));
            stack.pop_back();
            continue;
        }
        Slot* slot = slots[frame.slot++];
        if (slot->IsMulti()) {
            frame.connections = slot->GetConnections();
            frame.connection = 0;
        } else if (!slot->IsOnDefault() && slot->GetConnectedNode()) {
            std::shared_ptr<Node> next = slot->GetConnectedNode();
            visit(next);
        }
    }
}
