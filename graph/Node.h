#pragma once

#include "graph/NodeMessage.h"
#include "math/Vector.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Slot;

// Opaque editor value kept for authoring tools.
struct NodeTag {
    float a = 0.0f;
    float b = 0.0f;
};

// Base of every node. Nodes are always owned through shared handles; slots
// hold strong handles to what they connect to, nodes keep plain pointers back
// to the slots that use them (their dependants).
//
// Evaluation is lazy: Update brings inputs up to date, then runs Operate once
// until the node's own HandleMessage clears `evaluated`.
class Node : public std::enable_shared_from_this<Node> {
public:
    Node() = default;
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The node that stands in for this one: itself, or for a ghost its copy.
    virtual std::shared_ptr<Node> Resolve();
    virtual bool IsGhost() const { return false; }
    // Copies configuration that decides the node's slots from the model.
    virtual void CopyFrom(const std::shared_ptr<Node>& model);
    // Computes outputs from inputs; called only by Update.
    virtual void Operate() {}
    // The node type's reaction to a message, after the base handling.
    virtual void HandleMessage(const NodeMessage& message);

    virtual void SetName(const std::string& name);
    virtual const std::string& GetName() const { return name; }
    // Stored rounded down.
    virtual void SetPosition(const Vec2& position);
    virtual Vec2 GetPosition() const { return position; }
    virtual void SetTag(const NodeTag& tag);
    virtual NodeTag GetTag() const { return tag; }

    // Brings every input up to date (depth first, in slot order), then runs
    // Operate once; nothing while evaluated or incomplete.
    void Update();

    // Posts {source, this, slot, type} once the node is owned by a shared
    // handle; does nothing while it is being built or destroyed.
    void Notify(MessageType type, Slot* slot, const std::shared_ptr<Node>& source);
    // Notifies the owner of every dependant slot, with this node as source.
    void NotifyDependants(MessageType type);
    // Base handling of a delivered message, then HandleMessage.
    void ReceiveMessage(const NodeMessage& message);

    void AddDependant(Slot* slot);
    // Removes every entry equal to slot.
    void RemoveDependant(Slot* slot);
    // Disconnects this node from every slot that uses it, telling their owners.
    void DisconnectDependants();

    void RegisterSlot(Slot* slot, bool input, bool named, bool traversed);
    void ClearSlots();

    const std::vector<Slot*>& GetInputs() const { return inputs; }
    const std::vector<Slot*>& GetTraversed() const { return traversed; }
    const std::vector<Slot*>& GetDependants() const { return dependants; }
    // The slot registered under name, or null.
    Slot* FindSlot(const std::string& slotName) const;
    const std::unordered_map<std::string, Slot*>& GetSlotsByName() const { return slotsByName; }

    bool IsComplete() const { return complete; }
    bool IsEvaluated() const { return evaluated; }

protected:
    bool complete = true;
    bool evaluated = false;

private:
    std::vector<Slot*> dependants;
    std::string name;
    Vec2 position{0.0f, 0.0f};
    NodeTag tag;
    std::vector<Slot*> inputs;
    std::vector<Slot*> traversed;
    std::unordered_map<std::string, Slot*> slotsByName;
    // Set while Update walks the node's inputs: a node met again before its
    // walk is done sits on a cycle and is not walked twice.
    bool updating = false;

    // Update's entry test for one node (false: nothing to do now) and its end.
    bool BeginUpdate();
    void FinishUpdate();
};

// Every node reachable from start through traversed slots, each once, inputs
// before the nodes that use them; start comes last. Value slots that sit on
// their default contribute nothing.
void CollectNodes(const std::shared_ptr<Node>& start, std::vector<std::shared_ptr<Node>>& out);
