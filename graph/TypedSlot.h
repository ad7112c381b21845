#pragma once

#include "graph/Node.h"
#include "graph/Slot.h"

// A slot that accepts a node when the node it resolves to is a T (or derives from T).
template <typename T> class TypedSlot : public Slot {
public:
    using Slot::Slot;

    bool AcceptsNode(const std::shared_ptr<Node>& node) override {
        if (!node) {
            return false;
        }
        std::shared_ptr<Node> resolved = node->Resolve();
        return resolved && dynamic_cast<T*>(resolved.get()) != nullptr;
    }
};
