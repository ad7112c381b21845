#include "render/SolidMaterial.h"

#include "graph/NodeRegistry.h"
#include "graph/ValueSlot.h"
#include "render/EngineProgramSet.h"
#include "render/Material.h"
#include "render/Pass.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "system/Log.h"

LUMO_REGISTER_NODE_CLASS(SolidMaterial, "Solid Material", SolidMaterial)

namespace {

// The library stub's text node, so that a private stub reads the same text.
std::shared_ptr<StubNode> LibraryStub(const char* key) {
    if (!TheShaderLibrary) {
        LOG_ERROR("No shader library for the solid material's stub \"%s\"", key);
        return nullptr;
    }
    return TheShaderLibrary->Get(key);
}

} // namespace

SolidMaterial::SolidMaterial()
    : material(std::make_shared<Material>()), pass(std::make_shared<Pass>()),
      vertexStub(std::make_shared<StubNode>()), fragmentStub(std::make_shared<StubNode>()) {
    // Every solid material casts shadows with the engine's shared depth-only
    // pass; without the engine program set (tests that make none) it casts none.
    if (TheEngineProgramSet && TheEngineProgramSet->shadowPass) {
        material->shadowPass.Connect(TheEngineProgramSet->shadowPass);
    }

    // The pass has already reported a missing "uber"; each missing stub is
    // reported by the library lookup.
    bool hasUber = pass->uberShader.GetNode() != nullptr;
    std::shared_ptr<StubNode> vertexLibrary = LibraryStub(VertexStubKey);
    std::shared_ptr<StubNode> fragmentLibrary = LibraryStub(FragmentStubKey);
    if (vertexLibrary) {
        vertexStub->GetSourceSlot().Connect(vertexLibrary->GetSourceSlot().GetConnectedNode());
    }
    if (fragmentLibrary) {
        fragmentStub->GetSourceSlot().Connect(fragmentLibrary->GetSourceSlot().GetConnectedNode());
    }

    pass->renderState.depthTest = true;
    pass->blending.SetDefault(1.0f);
    pass->faceMode.SetDefault(0.0f);
    if (hasUber && vertexLibrary && fragmentLibrary) {
        pass->vertexShader.Connect(vertexStub);
        pass->fragmentShader.Connect(fragmentStub);
        material->solidPass.Connect(pass);
    }

    materialLink.Connect(material);
    fragmentLink.Connect(fragmentStub);
    RebuildExposedSlots();
}

SolidMaterial::~SolidMaterial() = default;

const char* SolidMaterial::SlotMeaning(const Slot& slot) const {
    // The parameters of FragmentStubKey, as the engine's stub declares them.
    static constexpr std::pair<const char*, const char*> meanings[] = {
        {"color", "base colour (linear RGB), times the texture when one is connected"},
        {"specular", "strength of the skylight highlight; 0 is none"},
        {"shininess", "sharpness of the highlight (a Blinn-Phong exponent); 0 is none"},
        {"emissive", "share of the base colour given off regardless of light; above 1 glows and blooms"},
        {"diffuseTexture", "optional texture read at the mesh's texture coordinate"},
    };
    for (const auto& [name, meaning] : meanings) {
        if (slot.GetName() == name) {
            return meaning;
        }
    }
    return Node::SlotMeaning(slot);
}

std::shared_ptr<Node> SolidMaterial::Resolve() {
    return material;
}

// Out of line: the header only declares Material, so it cannot convert.
Node* SolidMaterial::ResolvedNode() {
    return material.get();
}

std::vector<std::pair<Slot*, std::string>> SolidMaterial::ExposedNow() const {
    std::vector<std::pair<Slot*, std::string>> now;
    for (Slot* slot : fragmentStub->GetInputs()) {
        now.emplace_back(slot, slot->GetName());
    }
    return now;
}

void SolidMaterial::RebuildExposedSlots() {
    ClearSlots();
    RegisterSlot(&materialLink, false, false, false);
    // A private stub without a library text has nothing to analyse; updating
    // it would only report a stub without a name.
    if (!fragmentStub->GetSourceSlot().IsOnDefault()) {
        fragmentStub->Update();
    }
    exposed = ExposedNow();
    for (const auto& [slot, name] : exposed) {
        RegisterSlot(slot, true, true, true);
    }
}

void SolidMaterial::HandleMessage(const NodeMessage& message) {
    if (message.type == MessageType::InputsChanged) {
        RebuildExposedSlots();
        return;
    }
    // The stub re-analyses while it handles its new text, before this
    // message arrives; the slots it freed must not stay listed here.
    if (message.slot == &fragmentLink && ExposedNow() != exposed) {
        RebuildExposedSlots();
    }
}
