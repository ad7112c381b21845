#pragma once

#include "graph/ValueSlot.h"
#include "math/Vector.h"

struct GlobalShaderParameters;

// "Camera": an orbit camera. It looks at "Target" from "Distance" away, turned
// about Y by Orientation.y and then about X by Orientation.x (Orientation.z is
// not used), with a perspective projection and an optional procedural shake
// that turns the view about the camera's own position.
class CameraNode : public Node {
public:
    CameraNode();
    ~CameraNode() override;

    // Writes gWorld (identity), gProjection and gCamera (the view). The aspect
    // ratio comes from g.gRenderTargetSize, so bind the render target first.
    // Nothing else in g is touched.
    void Apply(GlobalShaderParameters& g);
    // Every reconnection or value change is announced downstream as
    // OutputChanged; `evaluated` is left alone (Apply reads the inputs anew).
    void HandleMessage(const NodeMessage& message) override;

    ValueSlot<float> fieldOfView{
        this, "Field of view", {.meaning = "vertical opening angle, radians (the default is 60°)"}};
    ValueSlot<float> farZ{this, "Far Z", {.meaning = "far clipping plane, world units from the camera"}};
    ValueSlot<float> nearZ{this, "Near Z", {.meaning = "near clipping plane, world units from the camera"}};
    ValueSlot<float> distance{this, "Distance", {.meaning = "how far the camera stands from \"Target\""}};
    ValueSlot<Vec3> target{this, "Target", {.meaning = "the point the camera looks at and orbits"}};
    ValueSlot<Vec3> orientation{
        this,
        "Orientation",
        {.meaning = "orbit angles in radians: x tilts the camera up over the target (positive looks down on "
                    "it), y turns it round the vertical axis; z is not used"}};
    ValueSlot<float> shake{this,
                           "Shake",
                           {.meaning = "wobble amplitude (× 0.1 radian per wave, three waves per axis); 0 is "
                                       "still"}};
    ValueSlot<float> shakeTime{
        this,
        "ShakeTime",
        {.meaning = "the time the wobble follows (connect a \"Scene Time\" or \"Global Time\")"}};
    ValueSlot<float> shakeSpeed{
        this,
        "ShakeSpeed",
        {.meaning = "how fast the wobble runs: its phase is \"ShakeTime\" × \"ShakeSpeed\""}};
};
