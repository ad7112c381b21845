#pragma once

#include "graph/TypedSlot.h"
#include "graph/ValueNode.h"

// A single value input that always has a node to read from: when nothing else
// is connected it sits on its own private default node.
template <typename T> class ValueSlot : public TypedSlot<ValueNode<T>> {
public:
    ValueSlot(Node* owner, const std::string& name, bool input = true, bool named = true)
        : TypedSlot<ValueNode<T>>(owner, name, false, input, named, true),
          defaultNode(std::make_shared<StaticValueNode<T>>()) {
        // The owner is still being built, so this sends no message.
        this->connection = defaultNode;
        defaultNode->AddDependant(this);
    }

    ~ValueSlot() override {
        // Drop the connection here: the base destructor runs after the default
        // node has already been released.
        if (this->connection) {
            this->connection->RemoveDependant(this);
        }
        this->ReleaseDeferred(std::move(this->connection));
    }

    const std::shared_ptr<StaticValueNode<T>>& DefaultNode() const { return defaultNode; }
    // Its connection changes bypass the typed slot's; values are read through GetValue.
    ValueNode<T>* GetTyped() const = delete;

    // The connected node's value. Falls back to the default value if the
    // connection does not resolve to a value node of this type (a ghost whose
    // copy went away), so a reader never dereferences a null node.
    const T& GetValue() const {
        if (auto* valueNode = dynamic_cast<ValueNode<T>*>(this->GetResolvedNode())) {
            return *valueNode->GetValue();
        }
        return *defaultNode->GetValue();
    }

    bool Connect(const std::shared_ptr<Node>& node) override {
        if (node == this->connection) {
            return true;
        }
        if (node && !this->AcceptsNode(node)) {
            return false;
        }
        return ConnectAccepted(node);
    }

    bool ConnectAccepted(const std::shared_ptr<Node>& node) override {
        if (node == this->connection) {
            return true;
        }
        if (!node && this->connection == defaultNode) {
            return true;
        }
        if (this->connection) {
            this->connection->RemoveDependant(this);
        }
        std::shared_ptr<Node> previous = std::move(this->connection);
        this->connection = node ? node : std::static_pointer_cast<Node>(defaultNode);
        this->connection->AddDependant(this);
        this->NotifyOwner(node);
        return true;
    }

    void Disconnect(const std::shared_ptr<Node>& node) override {
        if (!this->connection) {
            return;
        }
        this->connection->RemoveDependant(this);
        if (this->connection == defaultNode) {
            // The default itself is going away.
            this->connection.reset();
            return;
        }
        std::shared_ptr<Node> previous = std::move(this->connection);
        this->connection = defaultNode;
        defaultNode->AddDependant(this);
        this->NotifyOwner(node);
    }

    void DisconnectAll(bool notify) override {
        if (this->connection == defaultNode) {
            return;
        }
        if (this->connection) {
            this->connection->RemoveDependant(this);
        }
        std::shared_ptr<Node> previous = std::move(this->connection);
        this->connection = defaultNode;
        defaultNode->AddDependant(this);
        if (notify) {
            this->NotifyOwner(nullptr);
        }
    }

    bool IsOnDefault() const override { return this->GetNode() == defaultNode; }
    const std::type_info* ValueType() const override { return &typeid(T); }

protected:
    std::shared_ptr<StaticValueNode<T>> defaultNode;
};
