/*
 * Maps each pass kind to one of the material's four pass slots, hands the connected pass out
 * either as a shared handle or as a raw pointer for drawing, and turns any reconnection into an
 * output change.
 */
#include "render/Material.h"

#include "graph/NodeRegistry.h"
#include "render/Pass.h"

LUMO_REGISTER_NODE_CLASS(Material, "Material", Material)

const TypedSlot<Pass>* Material::SlotFor(PassKind kind) const {
    switch (kind) {
    case PassKind::Fluid:
        return &fluidPass;
    case PassKind::Shadow:
        return &shadowPass;
    case PassKind::Solid:
        return &solidPass;
    case PassKind::ZPostpass:
        return &zPostpass;
    }
    // Reached only for a value cast to PassKind that names none of the four enumerators.
    return nullptr;
}

std::shared_ptr<Pass> Material::GetPass(PassKind kind) const {
    const TypedSlot<Pass>* slot = SlotFor(kind);
    // The cast yields null when the connected node is not a Pass.
    return slot ? std::dynamic_pointer_cast<Pass>(slot->GetNode()) : nullptr;
}

Pass* Material::PassFor(PassKind kind) const {
    const TypedSlot<Pass>* slot = SlotFor(kind);
    return slot ? slot->GetTyped() : nullptr;
}

void Material::HandleMessage(const NodeMessage& message) {
    if (message.type == MessageType::ConnectionChanged) {
        Notify(MessageType::OutputChanged, nullptr, nullptr);
    }
}
