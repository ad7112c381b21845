#pragma once

#include "graph/TypedSlot.h"
#include "graph/ValueNode.h"

#include <string_view>
#include <type_traits>

// A single value input that always has a value to read: when nothing else is
// connected it sits on its default value.
//
// The default is a private constant node, but most slots of a document sit
// on their default and nobody ever asks for that node: the slot keeps the
// value itself and makes the node only when something asks for a node
// (DefaultNode, GetNode, GetConnectedNode). A slot reads, reports and sends
// the same either way.
template <typename T> class ValueSlot : public TypeCheckedSlot<ValueNode<T>> {
public:
    // A value slot holds one value: flags.multi is not read.
    ValueSlot(Node* owner, std::string_view name, const SlotFlags& flags = {})
        : TypeCheckedSlot<ValueNode<T>>(owner, name, Single(flags)), defaultValue() {
        this->defaultUnmade = true;
    }

    ~ValueSlot() override {
        // Drop the connection here: the base destructor runs after the default
        // node has already been released.
        if (this->connection) {
            this->connection->RemoveDependant(this);
        }
        this->ReleaseDeferred(std::move(this->connection));
    }

    // The default node, made now if it was not yet. From then on the slot
    // sits on that node whenever it is at its default.
    const std::shared_ptr<StaticValueNode<T>>& DefaultNode() const {
        MakeDefaultNode();
        return *made;
    }
    // The default value, without making the node.
    const T& DefaultValue() const { return made ? *(*made)->GetValue() : defaultValue; }
    // Sets the default value, as DefaultNode()->SetValue does (the same
    // ValueChanged when the slot sits on its default), without making the node.
    void SetDefault(const T& value) requires(!std::is_same_v<T, Matrix>) {
        if (made) {
            (*made)->SetValue(value);
            return;
        }
        if (!ValueCompare::Differs(value, defaultValue)) {
            return;
        }
        defaultValue = value;
        if (this->defaultUnmade) {
            this->owner->Notify(MessageType::ValueChanged, this, nullptr);
        }
    }

    // The connected node's value. Falls back to the default value if the
    // connection does not resolve to a value node of this type (a ghost whose
    // copy went away), so a reader never dereferences a null node.
    const T& GetValue() const {
        if (this->defaultUnmade) {
            return defaultValue;
        }
        if (auto* valueNode = dynamic_cast<ValueNode<T>*>(this->GetResolvedNode())) {
            return *valueNode->GetValue();
        }
        return DefaultValue();
    }

    bool Connect(const std::shared_ptr<Node>& node) override {
        if (!this->defaultUnmade && node == this->connection) {
            return true;
        }
        if (node && !this->AcceptsNode(node)) {
            return false;
        }
        return ConnectAccepted(node);
    }

    bool ConnectAccepted(const std::shared_ptr<Node>& node) override {
        if (!this->defaultUnmade && node == this->connection) {
            return true;
        }
        if (!node && OnDefaultConnection()) {
            return true;
        }
        if (this->connection) {
            this->connection->RemoveDependant(this);
        }
        std::shared_ptr<Node> previous = std::move(this->connection);
        if (node) {
            this->defaultUnmade = false;
            this->connection = node;
            node->AddDependant(this);
        } else {
            BackToDefault();
        }
        this->NotifyOwner(node);
        return true;
    }

    void Disconnect(const std::shared_ptr<Node>& node) override {
        if (this->defaultUnmade) {
            // The default itself is going away.
            this->defaultUnmade = false;
            return;
        }
        if (!this->connection) {
            return;
        }
        this->connection->RemoveDependant(this);
        if (made && this->connection == *made) {
            // The default itself is going away.
            this->connection.reset();
            return;
        }
        std::shared_ptr<Node> previous = std::move(this->connection);
        BackToDefault();
        this->NotifyOwner(node);
    }

    void DisconnectAll(bool notify) override {
        if (OnDefaultConnection()) {
            return;
        }
        if (this->connection) {
            this->connection->RemoveDependant(this);
        }
        std::shared_ptr<Node> previous = std::move(this->connection);
        BackToDefault();
        if (notify) {
            this->NotifyOwner(nullptr);
        }
    }

    bool IsOnDefault() const override { return this->defaultUnmade || (made && this->GetNode() == *made); }
    const std::type_info* ValueType() const override { return &typeid(T); }

protected:
    static SlotFlags Single(SlotFlags flags) {
        flags.multi = false;
        return flags;
    }

    void MakeDefaultNode() const override {
        if (!made) {
            made = std::make_unique<std::shared_ptr<StaticValueNode<T>>>(
                std::make_shared<StaticValueNode<T>>(defaultValue));
        }
        if (this->defaultUnmade) {
            // Nothing changes for the owner: no message.
            this->defaultUnmade = false;
            this->connection = *made;
            (*made)->AddDependant(const_cast<ValueSlot*>(this));
        }
    }

private:
    // Whether the slot holds its default itself (made or not), unresolved.
    bool OnDefaultConnection() const { return this->defaultUnmade || (made && this->connection == *made); }
    // From no connection to the default.
    void BackToDefault() {
        if (made) {
            this->connection = *made;
            (*made)->AddDependant(this);
        } else {
            this->defaultUnmade = true;
        }
    }

    // The default while its node is not made; unused once it is.
    T defaultValue;
    // The default node once made. Held through a block of its own, so that
    // the many slots that never make it carry a pointer, not a handle.
    mutable std::unique_ptr<std::shared_ptr<StaticValueNode<T>>> made;
};
