#pragma once

#include "graph/ValueNode.h"
#include "graph/ValueSlot.h"

// Base of the small operators that compute a value of type T from float
// inputs. The result is cached: reading evaluates at most once until an input
// is reconnected or changes its value.
template <typename T> class OperatorNode : public ValueNode<T> {
public:
    // Brings the inputs up to date and runs Operate if needed.
    const T* GetValue() override {
        this->Update();
        return &result;
    }

    // Invalidates on every connection or value change, evaluated or not, so
    // a dependant always hears about it.
    void HandleMessage(const NodeMessage& message) override {
        if (message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) {
            this->evaluated = false;
            this->NotifyDependants(MessageType::ValueChanged);
        }
    }

protected:
    T result{};
};
