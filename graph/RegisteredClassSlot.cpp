/*
 * Accepts a node when the node it resolves to is of the registered class whose display name equals
 * this slot's className.
 */
#include "graph/RegisteredClassSlot.h"

#include "graph/Node.h"
#include "graph/NodeRegistry.h"

#include <utility>

RegisteredClassSlot::RegisteredClassSlot(Node* owner, std::string_view name, std::string className,
                                         const SlotFlags& flags)
    : Slot(owner, name, flags), className(std::move(className)) {}

bool RegisteredClassSlot::AcceptsNode(const std::shared_ptr<Node>& node) {
    if (!node) {
        return false;
    }
    std::shared_ptr<Node> resolved = node->Resolve();
    if (!resolved) {
        return false;
    }
    // TryFindByType gives null rather than throwing for an unregistered type, so such a node is
    // refused instead of failing the connection.
    const NodeClass* nodeClass = NodeRegistry::Instance().TryFindByType(*resolved);
    return nodeClass && nodeClass->GetName() == className;
}
