#include "graph/Node.h"

#include "graph/DepthFirst.h"
#include "graph/MessageQueue.h"
#include "graph/Slot.h"
#include "system/Log.h"
#include "system/LogPlace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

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
    // Reached again through its own inputs while updating: the graph has a
    // cycle, and the outer visit finishes the evaluation.
    if (!CanBeginUpdate()) {
        return false;
    }
    updating = true;
    return true;
}

void Node::FinishUpdate() {
    updating = false;
    LogPlaceScope place({.node = this});
    Operate();
    evaluated = true;
}

bool Node::InputsSettled() const {
    for (Slot* slot : inputs) {
        if (slot->IsMulti()) {
            for (const std::shared_ptr<Node>& connection : slot->GetConnections()) {
                std::shared_ptr<Node> input = connection->Resolve();
                if (input && input->CanBeginUpdate()) {
                    return false;
                }
            }
        } else if (!slot->HasUnmadeDefault()) {
            // A default value without its node has nothing to update.
            std::shared_ptr<Node> input = slot->GetNode();
            if (input && input->CanBeginUpdate()) {
                return false;
            }
        }
    }
    return true;
}

void Node::Update() {
    if (!BeginUpdate()) {
        return;
    }
    // The common case of a frame: every input is up to date already, and
    // the node operates without a walk.
    if (InputsSettled()) {
        FinishUpdate();
        return;
    }
    // Depth first with a stack of our own: a chain of inputs may be far
    // deeper than the call stack could recurse through. Inputs are visited in
    // slot order, each before the node that reads it, as a recursive walk would.
    std::vector<UpdateFrame> stack;
    stack.emplace_back(this, nullptr);
    auto nextInput = [](UpdateFrame& frame) -> std::optional<UpdateFrame> {
        const std::vector<Slot*>& slots = frame.node->inputs;
        while (frame.slot < slots.size()) {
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
                if (!slot->HasUnmadeDefault()) {
                    input = slot->GetNode();
                }
                ++frame.slot;
            }
            if (input && input->BeginUpdate()) {
                Node* raw = input.get();
                return UpdateFrame(raw, std::move(input));
            }
        }
        return std::nullopt;
    };
    // The frame's handle keeps the node alive while it operates.
    WalkDepthFirst(stack, nextInput, [](UpdateFrame& done, UpdateFrame*) { done.node->FinishUpdate(); });
}

void Node::Notify(MessageType type, Slot* slot, const std::shared_ptr<Node>& source) {
    std::shared_ptr<Node> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    MessageQueue::Instance().Post(NodeMessage{source, std::move(self), slot, type});
}

namespace {

// The slots destroyed while a NotifyDependants walk is running: handlers run
// inside the walk (when it starts outside message delivery) and may destroy
// slots of the walk's starting list, which must not be touched after that.
struct WalkWatch {
    // Walks running now; slots are noted only while there is one.
    int walks = 0;
    std::vector<const Slot*> destroyed;
};

WalkWatch& Watch() {
    // Never destroyed: slots destroyed during static destruction still look.
    static WalkWatch* watch = new WalkWatch();
    return *watch;
}

} // namespace

void Node::NoteSlotDestroyed(const Slot* slot) {
    WalkWatch& watch = Watch();
    if (watch.walks != 0) {
        watch.destroyed.push_back(slot);
    }
}

void Node::NotifyDependants(MessageType type) {
    if (dependants.Empty()) {
        return;
    }
    std::shared_ptr<Node> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    // The list as it stood when the call began: handlers may change it. Most
    // nodes have a few dependants, which are copied without allocating.
    constexpr size_t InlineCount = 8;
    Slot* inlineSnapshot[InlineCount];
    std::unique_ptr<Slot*[]> largeSnapshot;
    const size_t count = dependants.Size();
    Slot** snapshot = inlineSnapshot;
    if (count > InlineCount) {
        largeSnapshot = std::make_unique_for_overwrite<Slot*[]>(count);
        snapshot = largeSnapshot.get();
    }
    dependants.CopyTo(snapshot);

    // Every slot of that list is told, also one a handler has disconnected
    // from this node meanwhile (its owner still hears of the change it was
    // connected for), except a slot a handler destroyed: that one is gone,
    // and so may be its owner. An owner that is being destroyed ignores the
    // message (Notify).
    WalkWatch& watch = Watch();
    struct Running {
        WalkWatch& watch;
        explicit Running(WalkWatch& watch) : watch(watch) { ++watch.walks; }
        ~Running() {
            if (--watch.walks == 0) {
                watch.destroyed.clear();
            }
        }
    } running(watch);
    size_t destroyedSeen = watch.destroyed.size();
    std::unordered_set<const Slot*> gone;
    for (size_t i = 0; i < count; ++i) {
        Slot* dependant = snapshot[i];
        if (watch.destroyed.size() != destroyedSeen) {
            gone.insert(watch.destroyed.begin() + static_cast<std::ptrdiff_t>(destroyedSeen),
                        watch.destroyed.end());
            destroyedSeen = watch.destroyed.size();
        }
        if (!gone.empty() && gone.count(dependant) != 0) {
            continue;
        }
        dependant->GetOwner()->Notify(type, dependant, self);
    }
}

void Node::ReceiveMessage(const NodeMessage& message) {
    switch (message.type) {
    case MessageType::ConnectionChanged:
        complete = true;
        for (Slot* slot : inputs) {
            // The resolved node without a handle: no reference count is
            // touched for each input of every change.
            if (!slot->IsMulti() && !slot->HasUnmadeDefault() && !slot->GetResolvedNode()) {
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
    LogPlaceScope place({.node = this});
    HandleMessage(message);
}

void Node::AddDependant(Slot* slot) {
    dependants.Add(slot);
}

void Node::RemoveDependant(Slot* slot) {
    dependants.Remove(slot);
}

void Node::DisconnectDependants() {
    std::shared_ptr<Node> self = shared_from_this();
    while (!dependants.Empty()) {
        Slot* first = dependants.Front();
        size_t before = dependants.Size();
        first->Disconnect(self);
        if (dependants.Size() == before && dependants.Front() == first) {
            // A slot that did not let go (it never held this node): drop the
            // stale entry instead of looping forever.
            RemoveDependant(first);
        }
    }
}

void Node::RegisterSlot(Slot* slot, bool input, bool named, bool traversedFlag) {
    const bool splitTraversed = traversedAreInputs && traversedFlag != input;
    // Names are looked up one by one in inputs while they are few.
    const bool splitNames = namedAreInputs && (named != input || (input && inputs.size() >= SharedNamesUpTo));
    if ((splitTraversed || splitNames) && !separate) {
        separate = std::make_unique<SeparateLists>();
    }
    if (splitTraversed) {
        separate->traversed = inputs;
        traversedAreInputs = false;
    }
    if (splitNames) {
        for (Slot* earlier : inputs) {
            separate->byName.Insert(earlier);
        }
        namedAreInputs = false;
    }
    if (input) {
        // Room for three costs no more than room for one (the allocator's
        // smallest block) and saves the first growth steps.
        if (inputs.capacity() == 0) {
            inputs.reserve(3);
        }
        inputs.push_back(slot);
    }
    if (traversedFlag && !traversedAreInputs) {
        separate->traversed.push_back(slot);
    }
    if (named && !namedAreInputs) {
        separate->byName.Insert(slot);
    }
}

const char* Node::SlotMeaning(const Slot& slot) const {
    return slot.GetMeaning();
}

void Node::ClearSlots() {
    inputs.clear();
    if (separate) {
        separate->traversed.clear();
        separate->byName.Clear();
    }
    traversedAreInputs = true;
    namedAreInputs = true;
}

Slot* Node::FindSlot(std::string_view slotName) const {
    if (!namedAreInputs) {
        return separate->byName.Find(slotName);
    }
    // A later slot of the same name replaces an earlier one, as in the table.
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
        if ((*it)->GetName() == slotName) {
            return *it;
        }
    }
    return nullptr;
}

std::vector<Slot*> Node::GetNamedSlots() const {
    if (!namedAreInputs) {
        return separate->byName.Entries();
    }
    std::vector<Slot*> named;
    named.reserve(inputs.size());
    // Few slots share the list in this mode: a scan per name is enough.
    for (Slot* slot : inputs) {
        const std::string& name = slot->GetName();
        if (std::none_of(named.begin(), named.end(),
                         [&](const Slot* seen) { return seen->GetName() == name; })) {
            named.push_back(FindSlot(name));
        }
    }
    return named;
}

std::vector<std::string> Node::GetSlotNames() const {
    std::vector<std::string> names;
    for (const Slot* slot : GetNamedSlots()) {
        names.push_back(slot->GetName());
    }
    return names;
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
    auto enter = [&](const std::shared_ptr<Node>& node) -> std::optional<Frame> {
        if (visited.insert(node.get()).second) {
            return Frame(node);
        }
        return std::nullopt;
    };
    auto nextChild = [&](Frame& frame) -> std::optional<Frame> {
        while (true) {
            if (frame.connection < frame.connections.size()) {
                std::shared_ptr<Node> next = frame.connections[frame.connection++];
                if (std::optional<Frame> child = enter(next)) {
                    return child;
                }
                continue;
            }
            const std::vector<Slot*>& slots = frame.node->GetTraversed();
            if (frame.slot >= slots.size()) {
                return std::nullopt;
            }
            Slot* slot = slots[frame.slot++];
            if (slot->IsMulti()) {
                frame.connections = slot->GetConnections();
                frame.connection = 0;
            } else if (!slot->IsOnDefault() && slot->GetConnectedNode()) {
                std::shared_ptr<Node> next = slot->GetConnectedNode();
                if (std::optional<Frame> child = enter(next)) {
                    return child;
                }
            }
        }
    };
    stack.push_back(*enter(start->shared_from_this()));
    WalkDepthFirst(stack, nextChild, [&](Frame& done, Frame*) { out.push_back(std::move(done.node)); });
}
