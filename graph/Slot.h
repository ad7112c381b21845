#pragma once

#include "graph/SlotName.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

class Node;

// How a slot takes part in its node: every field starts at what most slots
// want, so a declaration names only what differs, by name:
//
//     TypedSlot<Drawable> children{this, "Children", {.multi = true, .meaning = "..."}};
struct SlotFlags {
    // Holds a list of nodes in connection order instead of at most one.
    bool multi = false;
    // In the node's inputs (Node::GetInputs): Update brings what it holds up
    // to date first, a ghost copies the graph above it, and a document may
    // expose it on ghosts ("ghost": true).
    bool input = true;
    // Found by its name (Node::FindSlot): documents connect and set it, and
    // lumo-check --classes lists it.
    bool named = true;
    // Followed by the walks over the graph (Node::GetTraversed): CollectNodes'
    // order and reachability.
    bool traversed = true;
    // What the slot means to an author of productions, one phrase, in the
    // guide's units (time in beats, angles in radians, "Scale" a power of
    // two, flags on at 0.5 or more): it reaches lumo-check --classes --json
    // and from there the authors' guide and the authoring module's copy.
    // Every named slot of a registered class has one (CheckTool tests it).
    // A literal: the slot keeps the pointer, not a copy.
    const char* meaning = "";
};

// A named input of a node. A single slot holds at most one node, a multi slot
// a list in connection order with no node twice. Connection changes post
// ConnectionChanged to the owner.
class Slot {
public:
    // Registers itself with the owner under the flags.
    Slot(Node* owner, std::string_view name, const SlotFlags& flags = {});
    // Drops every connection without messages, and every waiting message that
    // names this slot.
    virtual ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // False when the slot does not accept the node (nothing changes) or a multi
    // slot already holds it. A null node on a single slot disconnects it.
    virtual bool Connect(const std::shared_ptr<Node>& node);
    // Connect for a node that AcceptsNode has just accepted (or null): the
    // same change and messages, without asking AcceptsNode a second time (for
    // a typed slot that is a type check through the node's class tree).
    virtual bool ConnectAccepted(const std::shared_ptr<Node>& node);
    // Single slot: DisconnectAll(true). Multi slot: removes that node.
    virtual void Disconnect(const std::shared_ptr<Node>& node);
    virtual void DisconnectAll(bool notify);
    virtual bool AcceptsNode(const std::shared_ptr<Node>& node);
    virtual bool IsOnDefault() const { return false; }
    // For a value slot (ValueSlot<T> or a class derived from it) the type T
    // of its values; null for every other slot.
    virtual const std::type_info* ValueType() const { return nullptr; }

    // The single connection passed through Resolve (ghosts stand for their copy).
    // Makes a value slot's default node if the slot sits on a default that
    // has none yet, as GetConnectedNode does.
    std::shared_ptr<Node> GetNode() const;
    // The same node without a handle (Node::ResolvedNode): no reference
    // count is touched, and the pointer is good until the graph changes.
    // Makes a default node as GetNode does.
    Node* GetResolvedNode() const;
    // Null for a multi slot.
    const std::shared_ptr<Node>& GetConnectedNode() const {
        if (multi) {
            return NoNode();
        }
        if (defaultUnmade) {
            MakeDefaultNode();
        }
        return connection;
    }
    // Whether the slot sits on a default value whose node is not made (see
    // ValueSlot): it reads that value and holds no node. Walks over the
    // graph skip such a slot instead of asking for its node, which would make it.
    bool HasUnmadeDefault() const { return defaultUnmade; }
    // Whether the single connection is a ghost, whose copy may change under
    // it; asks nothing of a default, so it makes no default node.
    bool ConnectsAGhost() const;
    // A multi slot's connections in connection order; empty for a single slot.
    const std::vector<std::shared_ptr<Node>>& GetConnections() const;
    // Whether the node is stored here (the single connection, or one of a
    // multi slot's). Costs the shorter of this slot's list and the node's
    // dependants, so a wide multi slot is not scanned for every connection.
    bool Holds(const Node* node) const;

    void SetGhostExposed(bool exposed);
    bool IsGhostExposed() const { return ghostExposed; }

    const std::string& GetName() const { return name.Get(); }
    bool IsMulti() const { return multi; }
    // SlotFlags::meaning; empty when the declaration gave none.
    const char* GetMeaning() const { return meaning; }
    Node* GetOwner() const { return owner; }

protected:
    static const std::shared_ptr<Node>& NoNode();
    // Makes the default node of a slot that has an unmade default and
    // connects the slot to it, without a message. Only value slots have one.
    virtual void MakeDefaultNode() const {}
    void NotifyOwner(const std::shared_ptr<Node>& source);
    // Drops a handle from a slot's destructor. Releasing the last handle to a
    // node destroys its slots, which release their connections in turn: done
    // directly, a long chain of nodes nests one destructor per node. A handle
    // dropped while another release is running is parked instead and released
    // by the outermost call, so the stack stays flat however deep the chain.
    static void ReleaseDeferred(std::shared_ptr<Node> node);

    SlotName name;
    Node* owner;
    // A slot is single or multi for life and needs only one of these, so
    // they share their place; the constructor makes the one the slot uses
    // and the destructor ends it.
    union {
        // A single slot's connection; mutable for the default node made on request.
        mutable std::shared_ptr<Node> connection;
        // A multi slot's connections, made with its first one.
        std::unique_ptr<std::vector<std::shared_ptr<Node>>> connections;
    };
    const char* meaning;
    bool multi;
    bool ghostExposed = false;
    mutable bool defaultUnmade = false;
};
