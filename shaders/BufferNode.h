#pragma once

#include "graph/ValueNode.h"

#include <memory>

class Buffer;

// A node whose value is a storage buffer; it feeds `buffer` parameters of
// stubs. No document class creates one: engine code that owns a buffer makes
// the node itself and connects it.
class BufferNode : public ValueNode<std::shared_ptr<Buffer>> {
public:
    const std::shared_ptr<Buffer>* GetValue() override { return &buffer; }

    // Always counts as a change, like a texture value.
    void SetBuffer(std::shared_ptr<Buffer> newBuffer) {
        buffer = std::move(newBuffer);
        NotifyDependants(MessageType::ValueChanged);
    }

private:
    std::shared_ptr<Buffer> buffer;
};
