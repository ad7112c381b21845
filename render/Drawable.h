#pragma once

#include "graph/Node.h"
#include "graph/TypedSlot.h"
#include "graph/ValueSlot.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "render/Material.h"
#include "render/MeshNode.h"

#include <memory>

struct GlobalShaderParameters;
struct ObjectGlobals;

// "Drawable": a mesh drawn with a material, placed by a local transform, with
// child drawables that inherit the transform. Between walks it keeps only
// caches of what its own inputs give: its world matrix for the parent matrix
// it was computed from, and its instance count, both forgotten whenever any
// message reaches it (an input changed or was reconnected). The matrices a
// walk's cameras give are computed in every walk.
class Drawable : public Node {
public:
    Drawable();
    ~Drawable() override;

    void HandleMessage(const NodeMessage& message) override;

    // gWorld := gWorld x T(Move) x R(Rotate) x S(2^Scale), each factor left
    // out when it is the identity; then gView, gTransformation and
    // gSkylightTransformation follow from the new world matrix.
    void ComputeTransforms(GlobalShaderParameters& g) const;
    // The same on a drawable's own matrices: globals.gWorld holds the
    // parent's world matrix, the cameras come from the shared record.
    void ComputeTransforms(ObjectGlobals& globals) const;
    // Draws this drawable with its material's pass of the kind, then its
    // children with the transformed record. A material without that pass
    // skips the children too; a pass without a program does not. The walk
    // keeps its own stack, so a hierarchy of any depth draws; g is shared by
    // every drawable of the walk, only the transforms go from parent to child.
    void Draw(const GlobalShaderParameters& g, PassKind kind);
    // center := this drawable's origin in the space of g's camera when
    // "Force shadow center" is above 0.5; then the children, in order.
    void CollectShadowCenter(const GlobalShaderParameters& g, Vec3& center);

    // The drawable a connection of a multi slot resolves to, without a
    // dynamic cast for a plain Drawable, and in hold a handle that keeps it
    // alive while it is walked (the connection's own handle unless a ghost
    // stands between); null when it is no drawable.
    static Drawable* FromConnection(const std::shared_ptr<Node>& connection, std::shared_ptr<Node>& hold);

    // "Instances" truncated toward zero; 0 for negative or non-numbers; at
    // most RenderLimits::MaxInstances.
    int InstanceCount() const;

    TypedSlot<MeshNode> mesh{this, "Mesh", {.meaning = "what is drawn"}};
    TypedSlot<Material> material{this, "Material", {.meaning = "how it is drawn: one pass per walk"}};
    TypedSlot<Drawable> children{
        this,
        "Children",
        {.multi = true, .meaning = "drawables placed relative to this one, drawn after it"}};
    ValueSlot<Vec3> move{this, "Move", {.meaning = "translation, in the parent's units"}};
    ValueSlot<Vec3> rotate{
        this, "Rotate", {.meaning = "rotation in radians about the fixed x, y and z axes, in that order"}};
    ValueSlot<float> scale{
        this,
        "Scale",
        {.meaning = "uniform scale as a power of two: 0 is the mesh's size, 1 twice it, −1 half"}};
    ValueSlot<float> instances{this,
                               "Instances",
                               {.meaning = "how many times the mesh is drawn in one call (`gl_InstanceID` "
                                           "tells them apart); truncated, at most 65536"}};
    ValueSlot<float> forceShadowCenter{this,
                                       "Force shadow center",
                                       {.meaning = "flag (above 0.5): centre the skylight's shadow box on "
                                                   "this drawable's origin instead of the camera target"}};

private:
    // gWorld := gWorld x T(Move) x R(Rotate) x S(2^Scale).
    void ApplyLocalTransform(Matrix& world) const;
    // ApplyLocalTransform, from the cache when the parent matrix is the one
    // (bit for bit) it was last computed from.
    void ApplyCachedLocalTransform(Matrix& world) const;
    // Whether no value input is reached through a ghost: a ghost's copy may
    // change its value without a message to this drawable, so then nothing
    // is cached.
    bool InputsCacheable() const;
    // This drawable's own part of Draw, globals starting from its parent's:
    // false when its children take no part in the walk.
    bool DrawOwn(ObjectGlobals& globals, PassKind kind);
    // InstanceCount for a draw: asking for more than the limit logs one
    // Warning naming the drawable, the first time only.
    int DrawnInstances();

    bool instancesClampReported = false;
    mutable Matrix cachedParentWorld;
    mutable Matrix cachedWorld;
    mutable bool worldCached = false;
    int cachedInstances = 0;
    bool instancesCached = false;
};
