#pragma once

#include "graph/DependantList.h"
#include "graph/NodeMessage.h"
#include "graph/SlotNameTable.h"
#include "math/Vector.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
    // Only a ghost's answer changes while the node lives.
    virtual std::shared_ptr<Node> Resolve();
    // The node Resolve returns, without taking a handle: it stays owned by
    // whatever owns it now (this node or a slot of it), so the pointer is
    // good until the graph changes. For the per-draw reads of the renderer.
    virtual Node* ResolvedNode() { return this; }
    virtual bool IsGhost() const { return false; }
    // Copies configuration that decides the node's slots from the model.
    virtual void CopyFrom(const std::shared_ptr<Node>& model);
    // Computes outputs from inputs; called only by Update.
    virtual void Operate() {}
    // The node type's reaction to a message, after the base handling.
    virtual void HandleMessage(const NodeMessage& message);
    // What one of this node's named slots means to an author (lumo-check
    // --classes --json): the slot's SlotFlags::meaning. A class that offers
    // slots it does not declare (made from a stub's parameters) says here
    // what they mean.
    virtual const char* SlotMeaning(const Slot& slot) const;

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
    // Notifies the owner of every dependant slot, with this node as source:
    // every slot listed when the call begins, except those destroyed by the
    // handlers it runs.
    void NotifyDependants(MessageType type);
    // Called by every slot's destructor, for the walks of NotifyDependants.
    static void NoteSlotDestroyed(const Slot* slot);
    // Base handling of a delivered message, then HandleMessage.
    void ReceiveMessage(const NodeMessage& message);

    void AddDependant(Slot* slot);
    // Removes every entry equal to slot.
    void RemoveDependant(Slot* slot);
    // Whether slot is among the dependants; constant time on long lists.
    bool HasDependant(const Slot* slot) const { return dependants.Contains(slot); }
    size_t DependantCount() const { return dependants.Size(); }
    // Disconnects this node from every slot that uses it, telling their owners.
    void DisconnectDependants();

    void RegisterSlot(Slot* slot, bool input, bool named, bool traversed);
    void ClearSlots();

    const std::vector<Slot*>& GetInputs() const { return inputs; }
    const std::vector<Slot*>& GetTraversed() const { return traversedAreInputs ? inputs : separate->traversed; }
    std::span<Slot* const> GetDependants() const { return dependants.Entries(); }
    // The slot registered under name, or null.
    Slot* FindSlot(std::string_view slotName) const;
    // The slots FindSlot finds, one per name, in the order the names were
    // first registered.
    std::vector<Slot*> GetNamedSlots() const;
    // Their names, in that order.
    std::vector<std::string> GetSlotNames() const;

    bool IsComplete() const { return complete; }
    bool IsEvaluated() const { return evaluated; }

protected:
    bool complete = true;
    bool evaluated = false;

private:
    friend bool ReachesUpstream(const std::shared_ptr<Node>& start, const Node* target);

    // The traversed slots and the name table, for a node whose slots are not
    // all registered alike.
    struct SeparateLists {
        std::vector<Slot*> traversed;
        SlotNameTable byName;
    };

    // Set while Update walks the node's inputs: a node met again before its
    // walk is done sits on a cycle and is not walked twice.
    bool updating = false;
    // Nearly every slot is registered as input, named and traversed alike.
    // While that holds, inputs stands for the traversed list and for the
    // name table too, and those are not made: a node needs one slot list,
    // not three. The first registration that differs makes them.
    bool traversedAreInputs = true;
    bool namedAreInputs = true;
    DependantList dependants;
    std::string name;
    Vec2 position{0.0f, 0.0f};
    NodeTag tag;
    std::vector<Slot*> inputs;
    std::unique_ptr<SeparateLists> separate;
    // From this many inputs on, names are hashed in their own table.
    static constexpr size_t SharedNamesUpTo = 16;
    // Which reachability walk last saw this node, and from which side (see
    // graph/Reachability.cpp): a number per walk instead of a visited set.
    mutable uint64_t reachMark = 0;

    // Update's entry test for one node (false: nothing to do now) and its end.
    bool BeginUpdate();
    void FinishUpdate();
    // BeginUpdate's test, without starting anything.
    bool CanBeginUpdate() const { return !evaluated && complete && !updating; }
    // Whether no input would start an update of its own.
    bool InputsSettled() const;
};

// Every node reachable from start through traversed slots, each once, inputs
// before the nodes that use them; start comes last. Value slots that sit on
// their default contribute nothing.
void CollectNodes(const std::shared_ptr<Node>& start, std::vector<std::shared_ptr<Node>>& out);
