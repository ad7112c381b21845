#pragma once

#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueSlot.h"

#include <vector>

// Records every delivered message and every Operate, for order and count checks.
class RecordingNode : public Node {
public:
    struct Received {
        MessageType type;
        Node* source;
        Slot* slot;
    };

    void HandleMessage(const NodeMessage& message) override {
        received.push_back({message.type, message.source.get(), message.slot});
        if (invalidateOn == message.type ||
            (invalidateOn == MessageType::ValueChanged && message.type == MessageType::ConnectionChanged)) {
            evaluated = false;
            NotifyDependants(MessageType::ValueChanged);
        }
    }
    void Operate() override { ++operations; }

    size_t Count(MessageType type) const {
        size_t n = 0;
        for (const Received& r : received) {
            n += r.type == type ? 1 : 0;
        }
        return n;
    }

    std::vector<Received> received;
    int operations = 0;
    MessageType invalidateOn = MessageType::SceneTime;
};

// A node with one single input, one multi input and one float value input.
class TestNode : public RecordingNode {
public:
    Slot single{this, "single"};
    Slot multi{this, "multi", {.multi = true}};
    ValueSlot<float> value{this, "value"};
};

// A float producer: Operate copies its "in" input to its output.
class PassFloatNode : public ValueNode<float> {
public:
    const float* GetValue() override { return &out; }
    void Operate() override {
        out = in.GetValue();
        ++operations;
    }
    void HandleMessage(const NodeMessage& message) override {
        if (message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) {
            evaluated = false;
            NotifyDependants(MessageType::ValueChanged);
        }
    }

    ValueSlot<float> in{this, "in"};
    float out = 0.0f;
    int operations = 0;
};
