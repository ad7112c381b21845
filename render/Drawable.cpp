#include "render/Drawable.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/ObjectGlobals.h"
#include "graph/DepthFirst.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "render/Mesh.h"
#include "render/Pass.h"
#include "render/RenderLimits.h"
#include "system/Log.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

LUMO_REGISTER_NODE_CLASS(Drawable, "Drawable", Drawable)

namespace {

// A NaN component counts as non-zero, so it reaches the matrix.
bool IsZero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// "Instances" as a count: truncated toward zero, 0 for negative values and
// NaN, at most MaxInstances. Converting a float outside int's range (or a
// NaN) would be undefined; the clamp comes first.
int InstancesOf(float value) {
    if (!(value >= 0.0f)) {
        return 0;
    }
    if (value >= static_cast<float>(RenderLimits::MaxInstances)) {
        return RenderLimits::MaxInstances;
    }
    return static_cast<int>(value);
}

} // namespace

Drawable::Drawable() {
    instances.SetDefault(1.0f);
}

Drawable::~Drawable() = default;

void Drawable::HandleMessage(const NodeMessage& message) {
    // Every message that reaches a drawable comes from its own slots or its
    // inputs (value, reconnection, a ghost's rebuild, ...): whatever it says,
    // the caches start over.
    if (message.type != MessageType::InfoChanged) {
        worldCached = false;
        instancesCached = false;
    }
    if (message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) {
        Notify(MessageType::OutputChanged, nullptr, nullptr);
    }
}

int Drawable::InstanceCount() const {
    return InstancesOf(instances.GetValue());
}

bool Drawable::InputsCacheable() const {
    for (const Slot* slot : {static_cast<const Slot*>(&move), static_cast<const Slot*>(&rotate),
                             static_cast<const Slot*>(&scale), static_cast<const Slot*>(&instances)}) {
        if (slot->ConnectsAGhost()) {
            return false;
        }
    }
    return true;
}

int Drawable::DrawnInstances() {
    if (instancesCached) {
        return cachedInstances;
    }
    const float requested = instances.GetValue();
    if (requested > static_cast<float>(RenderLimits::MaxInstances) && !instancesClampReported) {
        const std::string label = GetName().empty() ? "Drawable" : "Drawable \"" + GetName() + "\"";
        LOG_WARNING("%s: \"Instances\" %g is more than %d; %d instances are drawn", label.c_str(),
                    static_cast<double>(requested), RenderLimits::MaxInstances, RenderLimits::MaxInstances);
        instancesClampReported = true;
    }
    cachedInstances = InstancesOf(requested);
    instancesCached = InputsCacheable();
    return cachedInstances;
}

void Drawable::ApplyLocalTransform(Matrix& world) const {
    const Vec3& translation = move.GetValue();
    if (!IsZero(translation)) {
        world = Multiply(world, Matrix::Translation(translation));
    }
    const Vec3& angles = rotate.GetValue();
    if (!IsZero(angles)) {
        world = Multiply(world, Matrix::FromQuaternion(Quaternion::FromEuler(angles.x, angles.y, angles.z)));
    }
    const float exponent = scale.GetValue();
    if (exponent != 0.0f) {
        const float factor = std::pow(2.0f, exponent);
        world = Multiply(world, Matrix::Scale(Vec3(factor, factor, factor)));
    }
}

void Drawable::ApplyCachedLocalTransform(Matrix& world) const {
    if (worldCached && std::memcmp(&world, &cachedParentWorld, sizeof(Matrix)) == 0) {
        world = cachedWorld;
        return;
    }
    cachedParentWorld = world;
    ApplyLocalTransform(world);
    cachedWorld = world;
    worldCached = InputsCacheable();
}

void Drawable::ComputeTransforms(ObjectGlobals& globals) const {
    ApplyCachedLocalTransform(globals.gWorld);
    const GlobalShaderParameters& shared = globals.Shared();
    globals.gView = Multiply(shared.gCamera, globals.gWorld);
    globals.gTransformation = Multiply(shared.gProjection, globals.gView);
    globals.gSkylightTransformation =
        Multiply(shared.gSkylightProjection, Multiply(shared.gSkylightCamera, globals.gWorld));
}

void Drawable::ComputeTransforms(GlobalShaderParameters& g) const {
    ObjectGlobals globals(g, g.gWorld);
    ComputeTransforms(globals);
    g.gWorld = globals.gWorld;
    g.gView = globals.gView;
    g.gTransformation = globals.gTransformation;
    g.gSkylightTransformation = globals.gSkylightTransformation;
}

// Walks are iterative: a chain of "Children" may be far deeper than the call
// stack could recurse through. Each level is walked as a recursion would walk
// it: the drawable's own step (its matrices starting from its parent's world
// matrix), then its children in connection order, re-reading their count
// after each, since a step may run handlers that change the list. The record
// itself is not copied per drawable: each child reads its parent's shared
// record, which is the caller's g unless a pass wrote into it.
namespace {

// A drawable whose children are being walked, with the globals they start from.
struct WalkLevel {
    WalkLevel(std::shared_ptr<Node> handle, Drawable* drawable, ObjectGlobals&& globals)
        : handle(std::move(handle)), drawable(drawable), globals(std::move(globals)) {}

    std::shared_ptr<Node> handle; // holds the drawable while its subtree is walked
    Drawable* drawable;
    ObjectGlobals globals;
    size_t next = 0;
};

// step(drawable, globals) gets globals over its parent's shared record with
// its parent's world matrix (g and g's for top), does the drawable's own work
// and says whether its children are walked from globals. Only drawables with
// children take a level of the stack, so a leaf costs no allocation; all
// share one ObjectGlobals, which a level takes over when it is pushed.
template <typename Step> void WalkSubtree(Drawable& top, const GlobalShaderParameters& g, Step step) {
    ObjectGlobals current(g, g.gWorld);
    if (!step(top, current) || top.children.GetConnections().empty()) {
        return;
    }
    std::vector<WalkLevel> stack;
    stack.emplace_back(nullptr, &top, std::move(current));
    auto nextParent = [&](WalkLevel& level) -> std::optional<WalkLevel> {
        const std::vector<std::shared_ptr<Node>>& connections = level.drawable->children.GetConnections();
        while (level.next < connections.size()) {
            std::shared_ptr<Node> hold;
            Drawable* child = Drawable::FromConnection(connections[level.next++], hold);
            if (!child) {
                continue;
            }
            // A parent's changed record lives on the heap, so it stays put
            // while the stack grows.
            current.Reset(level.globals.Shared(), level.globals.gWorld);
            if (step(*child, current) && !child->children.GetConnections().empty()) {
                return std::optional<WalkLevel>(std::in_place, std::move(hold), child, std::move(current));
            }
        }
        return std::nullopt;
    };
    WalkDepthFirst(stack, nextParent, LeaveNothing{});
}

} // namespace

void Drawable::Draw(const GlobalShaderParameters& g, PassKind kind) {
    WalkSubtree(*this, g, [kind](Drawable& drawable, ObjectGlobals& globals) {
        return drawable.DrawOwn(globals, kind);
    });
}

Drawable* Drawable::FromConnection(const std::shared_ptr<Node>& connection, std::shared_ptr<Node>& hold) {
    Node* node = connection->ResolvedNode();
    if (!node) {
        return nullptr;
    }
    auto* drawable =
        typeid(*node) == typeid(Drawable) ? static_cast<Drawable*>(node) : dynamic_cast<Drawable*>(node);
    if (drawable) {
        hold = node == connection.get() ? connection : connection->Resolve();
    }
    return drawable;
}

bool Drawable::DrawOwn(ObjectGlobals& globals, PassKind kind) {
    Material* drawMaterial = material.GetTyped();
    MeshNode* meshNode = mesh.GetTyped();
    if (children.GetConnections().empty() && (!drawMaterial || !meshNode)) {
        return false;
    }
    if (!drawMaterial || !meshNode) {
        ComputeTransforms(globals);
        return true;
    }
    // Bringing a node up to date runs its Operate and the handlers of the
    // messages that sends, which could drop this drawable's own hold on its
    // mesh node or pass; while that may happen they are held here as well.
    std::shared_ptr<Node> meshHold = meshNode->IsEvaluated() ? nullptr : meshNode->shared_from_this();
    meshNode->Update();
    Pass* pass = drawMaterial->PassFor(kind);
    if (!pass) {
        // This drawable's subtree takes no part in walks of this kind.
        return false;
    }
    ComputeTransforms(globals);
    std::shared_ptr<Node> passHold = pass->IsEvaluated() ? nullptr : pass->shared_from_this();
    pass->Update();
    if (pass->HasProgram() && meshNode->GetMesh() && pass->Apply(globals)) {
        meshNode->GetMesh()->Render(DrawnInstances(), PrimitiveType::Triangles);
    }
    return true;
}

void Drawable::CollectShadowCenter(const GlobalShaderParameters& g, Vec3& center) {
    WalkSubtree(*this, g, [&center](Drawable& drawable, ObjectGlobals& globals) {
        // Only the world matrix goes on to the children; the view matrix is
        // needed for a forced centre alone.
        drawable.ApplyCachedLocalTransform(globals.gWorld);
        if (drawable.forceShadowCenter.GetValue() > 0.5f) {
            globals.gView = Multiply(globals.Shared().gCamera, globals.gWorld);
            Vec4 origin = Transform(globals.gView, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
            center = Vec3(origin.x, origin.y, origin.z);
        }
        return true;
    });
}
