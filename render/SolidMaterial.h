#pragma once

#include "graph/Node.h"
#include "graph/Slot.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class Material;
class Pass;
class StubNode;

// "Solid Material": a ready-made material whose solid pass draws with the
// library stubs "material/solid/solidPass-vertex" and
// "material/solid/solidPass-fragment". Its private stub nodes share the
// library's texts (and follow their changes); the fragment stub's parameters
// are offered as this node's own input slots. Anything that reads a Material
// through a slot gets the private material (Resolve).
class SolidMaterial : public Node {
public:
    static constexpr const char* VertexStubKey = "material/solid/solidPass-vertex";
    static constexpr const char* FragmentStubKey = "material/solid/solidPass-fragment";

    // Without "uber" or one of the two stubs in the library, one Error names
    // the missing key and the material has no solid pass.
    SolidMaterial();
    ~SolidMaterial() override;

    std::shared_ptr<Node> Resolve() override;
    Node* ResolvedNode() override;
    void HandleMessage(const NodeMessage& message) override;
    // The offered slots are the engine stub's parameters: their meanings are
    // kept here, by parameter name.
    const char* SlotMeaning(const Slot& slot) const override;

    // Makes this node's inputs exactly the private fragment stub's parameter
    // slots, in their order. Those slots stay owned by the stub.
    void RebuildExposedSlots();

    const std::shared_ptr<Material>& GetMaterial() const { return material; }
    const std::shared_ptr<Pass>& GetPass() const { return pass; }
    const std::shared_ptr<StubNode>& GetVertexStub() const { return vertexStub; }
    const std::shared_ptr<StubNode>& GetFragmentStub() const { return fragmentStub; }

private:
    // The offered slots as last registered, by address and name: a
    // re-analysis may free a slot and put a new one at the same address.
    std::vector<std::pair<Slot*, std::string>> ExposedNow() const;

    std::shared_ptr<Material> material;
    std::shared_ptr<Pass> pass;
    std::shared_ptr<StubNode> vertexStub;
    std::shared_ptr<StubNode> fragmentStub;
    // Connects this node to its private material, so that the material's
    // changes reach whatever uses this node.
    Slot materialLink{this, "", {.input = false, .named = false}};
    // In no list: makes this node hear at once when the fragment stub's
    // text (and so its parameter list) changes.
    Slot fragmentLink{this, "", {.input = false, .named = false, .traversed = false}};
    std::vector<std::pair<Slot*, std::string>> exposed;
};
