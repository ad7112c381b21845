#pragma once

#include "graph/Node.h"
#include "graph/Slot.h"

// A slot that accepts a node when the node it resolves to is a T (or derives
// from T). Value slots build on this part alone: they read through their
// value, and the many value slots of a document carry nothing more.
template <typename T> class TypeCheckedSlot : public Slot {
public:
    using Slot::Slot;

    bool AcceptsNode(const std::shared_ptr<Node>& node) override {
        if (!node) {
            return false;
        }
        // Without a handle: nothing here outlives the call.
        Node* resolved = node->ResolvedNode();
        return resolved && dynamic_cast<T*>(resolved) != nullptr;
    }
};

// A type-checked slot whose node is read as a T.
template <typename T> class TypedSlot : public TypeCheckedSlot<T> {
public:
    using TypeCheckedSlot<T>::TypeCheckedSlot;

    // A single slot's resolved node as a T, without a handle (see
    // GetResolvedNode); null when nothing is connected, the node is no T or
    // the slot is a multi slot.
    // The class is looked up once per connected node, not per read: the
    // answer is kept until the connection changes. Through a ghost, whose
    // copy may be replaced under the same connection, it is looked up on
    // every read. Value slots read through GetValue instead.
    T* GetTyped() const {
        const std::shared_ptr<Node>& connection = this->GetConnectedNode();
        if (!connection) {
            return nullptr;
        }
        if (connection.get() == typedFrom) {
            return typed;
        }
        Node* resolved = connection->ResolvedNode();
        T* node = resolved ? dynamic_cast<T*>(resolved) : nullptr;
        if (!connection->IsGhost()) {
            typedFrom = connection.get();
            typed = node;
        }
        return node;
    }

    bool ConnectAccepted(const std::shared_ptr<Node>& node) override {
        ForgetTyped();
        return Slot::ConnectAccepted(node);
    }
    void Disconnect(const std::shared_ptr<Node>& node) override {
        ForgetTyped();
        Slot::Disconnect(node);
    }
    void DisconnectAll(bool notify) override {
        ForgetTyped();
        Slot::DisconnectAll(notify);
    }

protected:
    // A node released and another made at the same address must not find the
    // old answer: every change of the connection forgets it.
    void ForgetTyped() {
        typedFrom = nullptr;
        typed = nullptr;
    }

private:
    mutable const Node* typedFrom = nullptr;
    mutable T* typed = nullptr;
};
