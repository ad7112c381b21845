#include "render/Material.h"

#include "graph/NodeRegistry.h"
#include "render/Pass.h"

LUMO_REGISTER_NODE_CLASS(Material, "Material", Material)

std::shared_ptr<Pass> Material::GetPass(PassKind kind) const {
    const TypedSlot<Pass>* slot = nullptr;
    switch (kind) {
    case PassKind::Fluid:
        slot = &fluidPass;
        break;
    case PassKind::Shadow:
        slot = &shadowPass;
        break;
    case PassKind::Solid:
        slot = &solidPass;
        break;
    case PassKind::ZPostpass:
        slot = &zPostpass;
        break;
    }
    return slot ? std::dynamic_pointer_cast<Pass>(slot->GetNode()) : nullptr;
}

void Material::HandleMessage(const NodeMessage& message) {
    if (message.type == MessageType::ConnectionChanged) {
        Notify(MessageType::OutputChanged, nullptr, nullptr);
    }
}
