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

    ValueSlot<float> fieldOfView{this, "Field of view"};
    ValueSlot<float> farZ{this, "Far Z"};
    ValueSlot<float> nearZ{this, "Near Z"};
    ValueSlot<float> distance{this, "Distance"};
    ValueSlot<Vec3> target{this, "Target"};
    ValueSlot<Vec3> orientation{this, "Orientation"};
    ValueSlot<float> shake{this, "Shake"};
    ValueSlot<float> shakeTime{this, "ShakeTime"};
    ValueSlot<float> shakeSpeed{this, "ShakeSpeed"};
};
