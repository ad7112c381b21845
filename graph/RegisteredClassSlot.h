#pragma once

#include "graph/Slot.h"

#include <string>
#include <string_view>

// A slot that accepts a node when the node it resolves to is of the
// registered node class with the given display name (its most derived type,
// looked up in the node class registry). For a class on a higher floor, which
// this floor cannot name as a type: the document's movie.
class RegisteredClassSlot : public Slot {
public:
    RegisteredClassSlot(Node* owner, std::string_view name, std::string className,
                        const SlotFlags& flags = {});

    bool AcceptsNode(const std::shared_ptr<Node>& node) override;

    const std::string& ClassName() const { return className; }

private:
    std::string className;
};
