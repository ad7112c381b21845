/*
 * Checks the Camera graph node: that the registry creates it under that name with its inputs in
 * order, and what its Apply writes into a GlobalShaderParameters. Each test builds a CameraNode,
 * sets inputs through each slot's default node, calls Apply on parameters sized for a 1920 x 1080
 * target, then maps points through the resulting gProjection and gCamera. Matrices are read as 16
 * floats with the translation at m[3], m[7] and m[11], and vectors are transformed as columns.
 * Expected shake rotations are rebuilt here in double precision, so the node is checked against an
 * independent derivation.
 */
#include "render/CameraNode.h"
#include "gfx/GlobalShaderParameters.h"
#include "graph/GraphTestNodes.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// π/2 rounded to float, used for quarter-turn orientations; the orbit checks then match exact axis
// directions only within the default tolerance.
constexpr float HalfPi = 1.5707964f;

// Only the target size is set; the expected projection takes its aspect from it, 1080 / 1920 on x.
GlobalShaderParameters FullHdTarget() {
    GlobalShaderParameters g;
    g.gRenderTargetSize = Vec2(1920.0f, 1080.0f);
    return g;
}

Vec4 Apply(const Matrix& m, const Vec4& v) {
    return Transform(m, v);
}

void ExpectVec4Near(const Vec4& actual, const Vec4& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// A tolerance of 0 demands exact equality, used where a matrix must pass through Apply untouched
// or be a plain translation.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "m[" << i << "]";
    }
}

// Rotation about a coordinate axis, built here in double precision from the
// textbook right-handed formula rather than with the engine's helper.
Matrix AxisRotation(int axis, double angle) {
    Matrix r;
    double c = std::cos(angle);
    double s = std::sin(angle);
    // a and b are the two other axes in cyclic order (0 gives 1, 2; 1 gives 2, 0; 2 gives 0, 1),
    // which keeps every axis right-handed; for axis 1 this writes m[0] = c, m[2] = s, m[8] = -s,
    // m[10] = c.
    int a = (axis + 1) % 3;
    int b = (axis + 2) % 3;
    r.m[a * 4 + a] = static_cast<float>(c);
    r.m[a * 4 + b] = static_cast<float>(-s);
    r.m[b * 4 + a] = static_cast<float>(s);
    r.m[b * 4 + b] = static_cast<float>(c);
    return r;
}

} // namespace

TEST(CameraNode, RegisteredWithItsSlotsInOrder) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName("Camera");
    ASSERT_NE(nodeClass, nullptr);
    std::shared_ptr<Node> node = nodeClass->Create();
    // Create must give a CameraNode, not just some Node.
    ASSERT_NE(std::dynamic_pointer_cast<CameraNode>(node), nullptr);
    std::vector<std::string> names;
    for (Slot* slot : node->GetInputs()) {
        names.push_back(slot->GetName());
    }
    const std::vector<std::string> expected = {"Field of view", "Far Z", "Near Z",    "Distance",  "Target",
                                               "Orientation",   "Shake", "ShakeTime", "ShakeSpeed"};
    EXPECT_EQ(names, expected);
    // One traversed slot is expected per input.
    EXPECT_EQ(node->GetTraversed().size(), expected.size());
}

TEST(CameraNode, DefaultMatricesOnAFullHdTarget) {
    CameraNode camera;
    GlobalShaderParameters g = FullHdTarget();
    g.gWorld = Matrix::Translation(Vec3(7, 8, 9));
    g.gView = Matrix::Translation(Vec3(1, 1, 1));
    g.gTransformation = Matrix::Scale(Vec3(2, 2, 2));
    camera.Apply(g);

    const float root3 = std::sqrt(3.0f);
    Matrix projection;
    for (float& e : projection.m) {
        e = 0.0f;
    }
    // Expected defaults: a vertical scale of sqrt(3), which is a 60-degree field of view, divided
    // on x by the 1920 / 1080 aspect.
    projection.m[0] = root3 * 1080.0f / 1920.0f;
    projection.m[5] = root3;
    // Depth terms for near 0.1 and far 200: -(f + n) / (f - n) = -200.1 / 199.9 and -2fn / (f - n)
    // = -40 / 199.9; m[14] = -1 makes w the negated view depth.
    projection.m[10] = -200.1f / 199.9f;
    projection.m[11] = -40.0f / 199.9f;
    projection.m[14] = -1.0f;
    ExpectMatrixNear(g.gProjection, projection, 2e-6f);
    // The near plane ends at depth -1, the far one at +1.
    Vec4 nearPoint = Apply(g.gProjection, Vec4(0, 0, -0.1f, 1));
    // Traced: at z = -200, z' = (40020 - 40) / 199.9 = 200 and w = 200, giving +1; at z = -0.1, z'
    // = -0.1 and w = 0.1, giving -1.
    Vec4 farPoint = Apply(g.gProjection, Vec4(0, 0, -200.0f, 1));
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);

    // With the default distance the view is a pure translation by -5 along Z, and gWorld is reset
    // to identity although it came in as a translation.
    ExpectMatrixNear(g.gCamera, Matrix::Translation(Vec3(0, 0, -5)), 0.0f);
    ExpectMatrixNear(g.gWorld, Matrix::Identity(), 0.0f);
    // Left for the drawables.
    ExpectMatrixNear(g.gView, Matrix::Translation(Vec3(1, 1, 1)), 0.0f);
    ExpectMatrixNear(g.gTransformation, Matrix::Scale(Vec3(2, 2, 2)), 0.0f);
}

TEST(CameraNode, OrbitsTheTarget) {
    struct Case {
        const char* name;
        Vec3 target;
        Vec3 orientation;
        float distance;
        Vec3 eye;     // where the camera sits in the world
        Vec3 forward; // the world direction it looks along
    };
    // Each row gives where the eye must sit and which way it must look; "z is not used" expects
    // the same view as "turned about Y", so the orientation's z has no effect, and "moved target"
    // puts the eye distance units along +Z from the target.
    const Case cases[] = {
        {"default", Vec3(0, 0, 0), Vec3(0, 0, 0), 5.0f, Vec3(0, 0, 5), Vec3(0, 0, -1)},
        {"turned about Y", Vec3(0, 0, 0), Vec3(0, HalfPi, 0), 5.0f, Vec3(-5, 0, 0), Vec3(1, 0, 0)},
        {"z is not used", Vec3(0, 0, 0), Vec3(0, HalfPi, 2.0f), 5.0f, Vec3(-5, 0, 0), Vec3(1, 0, 0)},
        {"turned about X", Vec3(0, 0, 0), Vec3(HalfPi, 0, 0), 5.0f, Vec3(0, 5, 0), Vec3(0, -1, 0)},
        {"moved target", Vec3(1, 2, 3), Vec3(0, 0, 0), 2.0f, Vec3(1, 2, 5), Vec3(0, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraNode camera;
        camera.target.DefaultNode()->SetValue(c.target);
        camera.orientation.DefaultNode()->SetValue(c.orientation);
        camera.distance.DefaultNode()->SetValue(c.distance);
        GlobalShaderParameters g = FullHdTarget();
        camera.Apply(g);
        // The eye must map to the view origin, the target to distance units straight ahead on -Z,
        // and the forward direction (w = 0, so the translation drops out) to -Z.
        ExpectVec4Near(Apply(g.gCamera, Vec4(c.eye.x, c.eye.y, c.eye.z, 1)), Vec4(0, 0, 0, 1));
        ExpectVec4Near(Apply(g.gCamera, Vec4(c.target.x, c.target.y, c.target.z, 1)),
                       Vec4(0, 0, -c.distance, 1));
        ExpectVec4Near(Apply(g.gCamera, Vec4(c.forward.x, c.forward.y, c.forward.z, 0)), Vec4(0, 0, -1, 0));
    }
}

TEST(CameraNode, ShakeTurnsTheViewAboutTheCamera) {
    // No shake for 0 or a negative amplitude, whatever the clock.
    for (float amount : {0.0f, -2.0f}) {
        CameraNode camera;
        camera.shake.DefaultNode()->SetValue(amount);
        camera.shakeTime.DefaultNode()->SetValue(3.0f);
        camera.shakeSpeed.DefaultNode()->SetValue(1.5f);
        GlobalShaderParameters g = FullHdTarget();
        camera.Apply(g);
        // Exact equality: with amplitude 0 or -2 the clock and speed change nothing.
        ExpectMatrixNear(g.gCamera, Matrix::Translation(Vec3(0, 0, -5)), 0.0f);
    }

    struct Case {
        float shake;
        float time;
        float speed;
    };
    // The first case stops the clock (speed 0), so the phase is 0 and the tilt is constant but
    // nonzero.
    const Case cases[] = {{1.0f, 7.0f, 0.0f}, {2.0f, 0.5f, 2.0f}, {0.5f, 10.0f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shake " << c.shake << " clock " << c.time << " x " << c.speed);
        CameraNode camera;
        camera.orientation.DefaultNode()->SetValue(Vec3(0.3f, -0.7f, 0));
        camera.target.DefaultNode()->SetValue(Vec3(1, 0, -2));
        GlobalShaderParameters still = FullHdTarget();
        camera.Apply(still);

        camera.shake.DefaultNode()->SetValue(c.shake);
        camera.shakeTime.DefaultNode()->SetValue(c.time);
        camera.shakeSpeed.DefaultNode()->SetValue(c.speed);
        GlobalShaderParameters shaken = FullHdTarget();
        camera.Apply(shaken);

        // The phase is clock times speed and the amplitude a tenth of the shake; each angle sums
        // three waves. For shake 1 at speed 0: ax ≈ 0.1 (1 + 0.2955) = 0.1296, ay ≈ 0.1 (1 +
        // 0.6967) = 0.1697, az ≈ 0.1 (1 + 0.8776) = 0.1878 radians.
        double a = double(c.time) * c.speed;
        double s = 0.1 * c.shake;
        double ax = (std::cos(2.53 * a) + std::sin(a) + std::sin(3.91 * a + 0.3)) * s;
        double ay = (std::sin(0.87 * a) + std::cos(2.23 * a) + std::cos(3.71 * a + 0.8)) * s;
        double az = (std::sin(0.67 * a) + std::cos(2.43 * a) + std::cos(3.81 * a + 0.5)) * s;
        if (c.speed == 0.0f) {
            // The constant tilt of a stopped clock.
            EXPECT_NEAR(ax, (1 + 0 + std::sin(0.3)) * s, 1e-12);
            EXPECT_NEAR(ay, (0 + 1 + std::cos(0.8)) * s, 1e-12);
            EXPECT_NEAR(az, (0 + 1 + std::cos(0.5)) * s, 1e-12);
        }
        // The shake sits on the left of the still view, so it rotates in view space: the Z
        // rotation acts first, then Y, then X.
        Matrix expected = AxisRotation(0, ax) * AxisRotation(1, ay) * AxisRotation(2, az) * still.gCamera;
        ExpectMatrixNear(shaken.gCamera, expected, 1e-5f);
        // The rotation is about the camera: the eye (-R^T t of the unshaken
        // view) still maps to the view origin.
        const float* v = still.gCamera.m;
        Vec4 eye(-(v[0] * v[3] + v[4] * v[7] + v[8] * v[11]), -(v[1] * v[3] + v[5] * v[7] + v[9] * v[11]),
                 -(v[2] * v[3] + v[6] * v[7] + v[10] * v[11]), 1.0f);
        ExpectVec4Near(Apply(still.gCamera, eye), Vec4(0, 0, 0, 1));
        ExpectVec4Near(Apply(shaken.gCamera, eye), Vec4(0, 0, 0, 1));
        // Only gCamera changes; the projection stays bit-identical.
        ExpectMatrixNear(shaken.gProjection, still.gProjection, 0.0f);
    }
}

TEST(CameraNode, AnnouncesEveryInputChangeDownstream) {
    auto camera = std::make_shared<CameraNode>();
    auto user = std::make_shared<TestNode>();
    ASSERT_TRUE(user->single.Connect(camera));
    // Drops the messages caused by connecting, so only those below are counted.
    user->received.clear();

    camera->distance.DefaultNode()->SetValue(9.0f);
    camera->distance.DefaultNode()->SetValue(9.0f); // unchanged: no message
    auto target = std::make_shared<StaticValueNode<Vec3>>();
    ASSERT_TRUE(camera->target.Connect(target));
    target->SetValue(Vec3(1, 2, 3));
    // Three announcements: the first distance change, connecting a node to Target, and that node's
    // new value; repeating an equal value sends none.
    EXPECT_EQ(user->Count(MessageType::OutputChanged), 3u);

    GlobalShaderParameters g = FullHdTarget();
    camera->Apply(g);
    // Both the new distance and the connected target reach Apply: (1, 2, 3) ends 9 units straight
    // ahead.
    ExpectVec4Near(Apply(g.gCamera, Vec4(1, 2, 3, 1)), Vec4(0, 0, -9, 1));
}
