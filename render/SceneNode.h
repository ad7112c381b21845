#pragma once

#include "graph/Node.h"
#include "graph/Slot.h"
#include "graph/TypedSlot.h"
#include "graph/ValueSlot.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "render/CameraNode.h"
#include "render/Drawable.h"
#include "render/FluidNode.h"

#include <memory>

class GlobalTimeNode;
class RenderTargets;
struct GlobalShaderParameters;

// "Scene": drawables seen through a camera, lit by a skylight that casts
// shadows, with depth-of-field settings and fluid simulations. A clip sets its
// time and then renders it into the render-target set with the movie's
// parameter record, which the scene leaves changed for the next scene.
class SceneNode : public Node {
public:
    // The largest step in beats a render hands to its fluids.
    static constexpr float MaxStep = 0.1f;

    SceneNode();
    ~SceneNode() override;

    // Attaches every "Scene Time" node upstream of the scene to the hidden
    // scene-time slot, in the order CollectNodes lists them.
    void Operate() override;
    void HandleMessage(const NodeMessage& message) override;

    // Brings the scene up to date (collecting its scene time nodes when it is
    // not evaluated), then gives every attached scene time node the time.
    void SetTime(float time);
    // Fluid injection and steps, then, with a camera: the skylight shadow map,
    // the optional Z prepass, the solid pass and (into the main target only)
    // the Z postpass with the depth-of-field values. The target is bound here
    // but never cleared: clips clear.
    void Render(RenderTargets& rt, GlobalShaderParameters& g);
    // Every top-level drawable, resolved, in connection order.
    void DrawDrawables(const GlobalShaderParameters& g, PassKind kind);

    // min(MaxStep, beat - lastBeat), except that a difference that is not a
    // number passes through unchanged.
    static float FrameStep(float beat, float lastBeat);
    // The view of the skylight centred on the camera target, before the
    // shadow centre shifts it.
    static Matrix LightView(const Vec3& skylightDirection, const Vec3& cameraTarget);

    // The scene-time nodes attached by the last collection, in order.
    const Slot& GetSceneTimeSlot() const { return sceneTimeSlot; }
    float GetSceneTime() const { return sceneTime; }
    float GetLastBeatTime() const { return lastBeatTime; }

    TypedSlot<Drawable> drawables{
        this, "Drawables", {.multi = true, .meaning = "what the scene draws, in order"}};
    TypedSlot<CameraNode> camera{
        this, "Camera", {.meaning = "the view; without one only the fluid work runs"}};
    ValueSlot<Vec3> shadowMapSize{
        this,
        "Shadow map size",
        {.meaning = "half extents (x, y) and half depth (z) of the skylight's box, world units"}};
    ValueSlot<Vec3> skylightDirection{
        this, "Skylight direction", {.meaning = "the direction the light travels (need not be normalised)"}};
    ValueSlot<Vec3> skylightColor{this, "Skylight color", {.meaning = "the light's colour"}};
    ValueSlot<float> ambientFactor{
        this,
        "Ambient factor",
        {.meaning = "light every surface gets regardless of the sun (`gSkylightAmbient`)"}};
    ValueSlot<float> shadowSpread{
        this, "Shadow spread", {.meaning = "handed to stubs as `gSkylightSpread`; no engine stub reads it"}};
    ValueSlot<float> sampleSpread{
        this,
        "Sample spread",
        {.meaning = "texels between the shadow filter's samples (`gSkylightSampleSpread`)"}};
    ValueSlot<float> shadowBias{
        this,
        "Shadow bias",
        {.meaning = "added to every depth stored in the shadow map (the whole box is 1)"}};
    ValueSlot<float> dofEnabled{
        this, "DOF enabled", {.meaning = "flag: apply depth of field in post-processing"}};
    ValueSlot<float> dofFocusDistance{
        this, "DOF focus distance", {.meaning = "distance from the camera that stays sharp, world units"}};
    ValueSlot<float> dofBlur{
        this, "DOF blur", {.meaning = "largest blur radius, pixels of a 1080-line picture"}};
    ValueSlot<float> dofScale{
        this, "DOF scale", {.meaning = "how fast the blur grows with the distance from the focus"}};
    ValueSlot<float> dofBleed{this,
                              "DOF bleed",
                              {.meaning = "a tap nearer than the pixel by more than this share of its "
                                          "distance blurs over it only as far as its own blur reaches"}};
    ValueSlot<float> disableZPrepass{
        this, "Disable Z prepass", {.meaning = "flag: skip the depth-only prepass from the camera"}};
    TypedSlot<FluidNode> fluids{
        this, "Fluids", {.multi = true, .meaning = "the fluids that step once each time the scene renders"}};

private:
    void RenderShadowMap(RenderTargets& rt, GlobalShaderParameters& g, CameraNode& view, float beat);

    // Hidden: not an input, not named, not traversed, so collecting never
    // follows it and a document cannot connect to it.
    Slot sceneTimeSlot{this, "", {.multi = true, .input = false, .named = false, .traversed = false}};
    float sceneTime = 0.0f;
    float lastBeatTime = 0.0f;
    // Follows the frame loop's beat time; the step of the fluids comes from it.
    std::shared_ptr<GlobalTimeNode> clock;
};
