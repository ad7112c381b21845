#include "render/Drawable.h"

#include "gfx/GlobalShaderParameters.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "render/Mesh.h"
#include "render/Pass.h"

#include <climits>
#include <cmath>

LUMO_REGISTER_NODE_CLASS(Drawable, "Drawable", Drawable)

namespace {

// A NaN component counts as non-zero, so it reaches the matrix.
bool IsZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

Drawable::Drawable() {
    instances.DefaultNode()->SetValue(1.0f);
}

Drawable::~Drawable() = default;

void Drawable::HandleMessage(const NodeMessage& message) {
    if (message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) {
        Notify(MessageType::OutputChanged, nullptr, nullptr);
    }
}

int Drawable::InstanceCount() const {
    float value = instances.GetValue();
    // Converting a float outside int's range (or a NaN) is undefined.
    if (!(value >= 0.0f)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

void Drawable::ComputeTransforms(GlobalShaderParameters& g) const {
    const Vec3& translation = move.GetValue();
    if (!IsZero(translation)) {
        g.gWorld = Multiply(g.gWorld, Matrix::Translation(translation));
    }
    const Vec3& angles = rotate.GetValue();
    if (!IsZero(angles)) {
        g.gWorld =
            Multiply(g.gWorld, Matrix::FromQuaternion(Quaternion::FromEuler(angles.x, angles.y, angles.z)));
    }
    const float exponent = scale.GetValue();
    if (exponent != 0.0f) {
        const float factor = std::pow(2.0f, exponent);
        g.gWorld = Multiply(g.gWorld, Matrix::Scale(Vec3(factor, factor, factor)));
    }
    g.gView = Multiply(g.gCamera, g.gWorld);
    g.gTransformation = Multiply(g.gProjection, g.gView);
    g.gSkylightTransformation = Multiply(g.gSkylightProjection, Multiply(g.gSkylightCamera, g.gWorld));
}

void Drawable::Draw(const GlobalShaderParameters& g, PassKind kind) {
    std::shared_ptr<Material> drawMaterial = std::dynamic_pointer_cast<Material>(material.GetNode());
    std::shared_ptr<MeshNode> meshNode = std::dynamic_pointer_cast<MeshNode>(mesh.GetNode());
    if (children.GetConnections().empty() && (!drawMaterial || !meshNode)) {
        return;
    }

    GlobalShaderParameters local = g;
    ComputeTransforms(local);

    if (drawMaterial && meshNode) {
        meshNode->Update();
        std::shared_ptr<Mesh> drawMesh = meshNode->GetMesh();
        std::shared_ptr<Pass> pass = drawMaterial->GetPass(kind);
        if (!pass) {
            // This drawable's subtree takes no part in walks of this kind.
            return;
        }
        pass->Update();
        if (pass->HasProgram() && drawMesh) {
            pass->Apply(&local);
            drawMesh->Render(InstanceCount(), PrimitiveType::Triangles);
        }
    }

    // Drawing may change the list (a handler run by an update); re-read its size.
    for (size_t i = 0; i < children.GetConnections().size(); ++i) {
        std::shared_ptr<Node> resolved = children.GetConnections()[i]->Resolve();
        if (auto* child = dynamic_cast<Drawable*>(resolved.get())) {
            child->Draw(local, kind);
        }
    }
}

void Drawable::CollectShadowCenter(const GlobalShaderParameters& g, Vec3& center) {
    GlobalShaderParameters local = g;
    ComputeTransforms(local);
    if (forceShadowCenter.GetValue() > 0.5f) {
        Vec4 origin = Transform(local.gView, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        center = Vec3(origin.x, origin.y, origin.z);
    }
    for (size_t i = 0; i < children.GetConnections().size(); ++i) {
        std::shared_ptr<Node> resolved = children.GetConnections()[i]->Resolve();
        if (auto* child = dynamic_cast<Drawable*>(resolved.get())) {
            child->CollectShadowCenter(local, center);
        }
    }
}
