/*
 * Registers the orbit camera node and gives its inputs their defaults. Apply turns those inputs
 * into the world, projection and view matrices of a GlobalShaderParameters record. HandleMessage
 * passes input changes on as OutputChanged.
 */
#include "render/CameraNode.h"

#include "gfx/GlobalShaderParameters.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"

#include <cmath>

LUMO_REGISTER_NODE_CLASS(CameraNode, "Camera", CameraNode)

CameraNode::CameraNode() {
    fieldOfView.SetDefault(1.0471976f);
    farZ.SetDefault(200.0f);
    nearZ.SetDefault(0.1f);
    distance.SetDefault(5.0f);
    target.SetDefault(Vec3(0.0f, 0.0f, 0.0f));
    orientation.SetDefault(Vec3(0.0f, 0.0f, 0.0f));
}

CameraNode::~CameraNode() = default;

void CameraNode::Apply(GlobalShaderParameters& g) {
    // Width over height: 1920 / 1080 gives about 1.78.
    float aspect = g.gRenderTargetSize.x / g.gRenderTargetSize.y;
    g.gWorld = Matrix::Identity();
    // Far before near: that is the order Perspective takes them in.
    g.gProjection = Matrix::Perspective(fieldOfView.GetValue(), farZ.GetValue(), nearZ.GetValue(), aspect);

    const Vec3& angles = orientation.GetValue();
    // Read right to left: the target moves to the origin, turns about Y, then about X, and the
    // scene is pushed Distance away along -Z, so the camera orbits the target.
    g.gCamera = Matrix::Translation(Vec3(0.0f, 0.0f, -distance.GetValue())) *
                Matrix::RotationAxis(angles.x, Vec3(1.0f, 0.0f, 0.0f)) *
                Matrix::RotationAxis(angles.y, Vec3(0.0f, 1.0f, 0.0f)) *
                Matrix::Translation(-target.GetValue());

    // Zero or negative Shake leaves the view still. Each axis sums three waves in -1..1, so its
    // angle stays within 3 x 0.1 x Shake: Shake 1 turns it by at most 0.3 radian.
    float amplitude = shake.GetValue() * 0.1f;
    if (amplitude > 0.0f) {
        // Three incommensurate waves per axis, so the wobble never visibly repeats.
        float a = shakeTime.GetValue() * shakeSpeed.GetValue();
        float ax = (std::cos(2.53f * a) + std::sin(a) + std::sin(3.91f * a + 0.3f)) * amplitude;
        float ay = (std::sin(0.87f * a) + std::cos(2.23f * a) + std::cos(3.71f * a + 0.8f)) * amplitude;
        float az = (std::sin(0.67f * a) + std::cos(2.43f * a) + std::cos(3.81f * a + 0.5f)) * amplitude;
        // On the left: it turns the view about the camera, not about the target.
        g.gCamera = Matrix::RotationAxis(ax, Vec3(1.0f, 0.0f, 0.0f)) *
                    Matrix::RotationAxis(ay, Vec3(0.0f, 1.0f, 0.0f)) *
                    Matrix::RotationAxis(az, Vec3(0.0f, 0.0f, 1.0f)) * g.gCamera;
    }
}

void CameraNode::HandleMessage(const NodeMessage& message) {
    // Other message types are not passed on.
    if (message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) {
        NotifyDependants(MessageType::OutputChanged);
    }
}
