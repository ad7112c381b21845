#include "timeline/MovieNode.h"

template <> bool TypedSlot<MovieNode>::AcceptsNode(const std::shared_ptr<Node>& node) {
    if (!node) {
        return false;
    }
    std::shared_ptr<Node> resolved = node->Resolve();
    return resolved && dynamic_cast<MovieNode*>(resolved.get()) != nullptr;
}
