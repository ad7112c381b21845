#include "render/SceneNode.h"
#include "RenderFixture.h"

#include "gfx/GlobalShaderParameters.h"
#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"
#include "nodes/FloatSplineNode.h"
#include "nodes/FloatToFloatNode.h"
#include "nodes/GlobalTimeNode.h"
#include "nodes/SceneTimeNode.h"
#include "render/CameraNode.h"
#include "render/Drawable.h"
#include "render/Material.h"
#include "render/RenderTargets.h"
#include "system/TimeCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A scene time node the scene must not take: only the exact class counts.
class DerivedSceneTimeNode : public SceneTimeNode {};

// Records the messages that reach it through its one slot.
class RecordingNode : public Node {
public:
    void HandleMessage(const NodeMessage& message) override { types.push_back(message.type); }
    TypedSlot<SceneNode> scene{this, "scene"};
    std::vector<MessageType> types;
};

std::shared_ptr<SceneNode> NewScene() {
    auto scene = std::static_pointer_cast<SceneNode>(NodeRegistry::Instance().FindByName("Scene")->Create());
    scene->camera.Connect(std::make_shared<CameraNode>());
    return scene;
}

float Value(const std::shared_ptr<SceneTimeNode>& node) {
    return *node->GetValue();
}

std::vector<Node*> Attached(const SceneNode& scene) {
    std::vector<Node*> nodes;
    for (const auto& node : scene.GetSceneTimeSlot().GetConnections()) {
        nodes.push_back(node.get());
    }
    return nodes;
}

TEST(SceneNode, DefaultsOfItsSlots) {
    auto scene = NewScene();
    EXPECT_EQ(scene->shadowMapSize.GetValue(), Vec3(30.0f, 30.0f, 50.0f));
    EXPECT_EQ(scene->skylightDirection.GetValue(), Vec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(scene->skylightColor.GetValue(), Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(scene->ambientFactor.GetValue(), 0.2f);
    EXPECT_EQ(scene->shadowSpread.GetValue(), 10.0f);
    EXPECT_EQ(scene->sampleSpread.GetValue(), 5.0f);
    EXPECT_EQ(scene->shadowBias.GetValue(), 0.0f);
    EXPECT_EQ(scene->dofEnabled.GetValue(), 0.0f);
    EXPECT_EQ(scene->dofFocusDistance.GetValue(), 50.0f);
    EXPECT_EQ(scene->dofBlur.GetValue(), 10.0f);
    EXPECT_EQ(scene->dofScale.GetValue(), 3.0f);
    EXPECT_EQ(scene->dofBleed.GetValue(), 0.04f);
    EXPECT_EQ(scene->disableZPrepass.GetValue(), 0.0f);
    // The hidden slot is found by no name and is no input.
    EXPECT_EQ(scene->GetInputs().size(), 16u);
    EXPECT_EQ(scene->FindSlot(""), nullptr);
}

TEST(SceneNode, FrameStepIsCappedAtATenthOfABeat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float beat, lastBeat, step;
    } cases[] = {
        {0.05f, 0.0f, 0.05f},                             // first render after construction: min(0.1, beat)
        {3.0f, 0.0f, 0.1f},                               // first render late in the movie
        {10.0f, 5.0f, 0.1f},                              // a jump of 5 beats
        {5.05f, 5.0f, 5.05f - 5.0f}, {4.0f, 5.0f, -1.0f}, // backwards: negative, not capped
        {5.0f, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SceneNode::FrameStep(c.beat, c.lastBeat), c.step) << c.beat << " after " << c.lastBeat;
    }
    EXPECT_TRUE(std::isnan(SceneNode::FrameStep(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(SceneNode::FrameStep(1.0f, nan)));
}

TEST(SceneNode, TheLightLooksAlongItsDirectionAtTheCameraTarget) {
    struct Case {
        Vec3 direction, target;
    } cases[] = {
        {Vec3(0.5f, 0.5f, 0.5f), Vec3(0.0f, 0.0f, 0.0f)},
        {Vec3(1.0f, -2.0f, 0.5f), Vec3(10.0f, 0.0f, -3.0f)},
        {Vec3(0.0f, -1.0f, 0.0f), Vec3(1.0f, 2.0f, 3.0f)}, // parallel to up: the fallback
        {Vec3(0.0f, 3.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)},
    };
    auto at = [](const Matrix& m, const Vec3& p) {
        return Transform(m, Vec4(p.x, p.y, p.z, 1.0f));
    };
    for (const Case& c : cases) {
        Matrix view = SceneNode::LightView(c.direction, c.target);
        for (float element : view.m) {
            ASSERT_TRUE(std::isfinite(element));
        }
        // Along the light's direction only the depth changes, by the distance.
        const Vec3 d = Normalize(c.direction);
        Vec4 target = at(view, c.target);
        Vec4 beyond = at(view, c.target + d * 2.0f);
        EXPECT_NEAR(beyond.x - target.x, 0.0f, 1e-5f);
        EXPECT_NEAR(beyond.y - target.y, 0.0f, 1e-5f);
        EXPECT_NEAR(beyond.z - target.z, 2.0f, 1e-5f);
        // The view follows the camera target: the target always lands on the
        // same point of the light's space.
        Vec4 atOrigin = at(SceneNode::LightView(c.direction, Vec3(0.0f, 0.0f, 0.0f)), Vec3(0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(target.x, atOrigin.x, 1e-5f);
        EXPECT_NEAR(target.y, atOrigin.y, 1e-5f);
        EXPECT_NEAR(target.z, atOrigin.z, 1e-5f);
    }
}

TEST(SceneNode, SetTimeReachesExactlyTheSceneTimeNodesUpstream) {
    auto scene = NewScene();
    auto camera = std::static_pointer_cast<CameraNode>(scene->camera.GetNode());

    // Through an operator into a drawable's value input.
    auto throughOperator = std::make_shared<SceneTimeNode>();
    auto op = std::make_shared<FloatToFloatNode>();
    op->x.Connect(throughOperator);
    auto drawable = std::make_shared<Drawable>();
    drawable->scale.Connect(op);
    scene->drawables.Connect(drawable);
    // Into the camera.
    auto intoCamera = std::make_shared<SceneTimeNode>();
    camera->distance.Connect(intoCamera);
    // A spline's own scene time node.
    auto spline = std::make_shared<FloatSplineNode>();
    scene->ambientFactor.Connect(spline);
    // Not taken: a derived class, a global time node, one nothing connects.
    auto derived = std::make_shared<DerivedSceneTimeNode>();
    scene->dofBlur.Connect(derived);
    auto global = std::make_shared<GlobalTimeNode>();
    scene->shadowBias.Connect(global);
    auto unconnected = std::make_shared<SceneTimeNode>();

    scene->SetTime(3.5f);

    // In the order the collection lists them: inputs first, slot by slot.
    EXPECT_EQ(Attached(*scene), (std::vector<Node*>{throughOperator.get(), intoCamera.get(),
                                                    spline->GetSceneTimeNode().get()}));
    EXPECT_EQ(Value(throughOperator), 3.5f);
    EXPECT_EQ(Value(intoCamera), 3.5f);
    EXPECT_EQ(Value(spline->GetSceneTimeNode()), 3.5f);
    EXPECT_EQ(*derived->GetValue(), 0.0f);
    EXPECT_EQ(*global->GetValue(), 0.0f);
    EXPECT_EQ(Value(unconnected), 0.0f);
    EXPECT_EQ(op->GetValue()[0], 3.5f);

    // Connecting another one upstream makes the next SetTime collect again.
    auto later = std::make_shared<SceneTimeNode>();
    scene->sampleSpread.Connect(later);
    scene->SetTime(4.0f);
    EXPECT_EQ(Attached(*scene).size(), 4u);
    EXPECT_EQ(Value(later), 4.0f);
    EXPECT_EQ(Value(throughOperator), 4.0f);

    // Disconnected upstream: no longer attached, keeps its last value.
    camera->distance.Connect(nullptr);
    scene->SetTime(5.0f);
    EXPECT_EQ(Attached(*scene).size(), 3u);
    EXPECT_EQ(Value(intoCamera), 4.0f);
    EXPECT_EQ(Value(later), 5.0f);
}

TEST(SceneNode, ASceneTimeNodeSharedByTwoScenesTakesTheLastTimeSet) {
    auto first = NewScene();
    auto second = NewScene();
    auto shared = std::make_shared<SceneTimeNode>();
    first->ambientFactor.Connect(shared);
    second->shadowSpread.Connect(shared);
    first->SetTime(2.0f);
    EXPECT_EQ(Value(shared), 2.0f);
    second->SetTime(7.0f);
    EXPECT_EQ(Value(shared), 7.0f);
    EXPECT_EQ(Attached(*first), Attached(*second));
}

TEST(SceneNode, SceneTimeMessageSetsTheOtherNodesAndGoesDownstream) {
    auto scene = NewScene();
    auto source = std::make_shared<SceneTimeNode>();
    auto other = std::make_shared<SceneTimeNode>();
    scene->shadowBias.Connect(source);
    scene->sampleSpread.Connect(other);
    auto downstream = std::make_shared<RecordingNode>();
    downstream->scene.Connect(scene);
    scene->SetTime(1.0f);

    source->SetValue(6.0f);
    downstream->types.clear();
    source->NotifyDependants(MessageType::SceneTime);

    EXPECT_EQ(scene->GetSceneTime(), 6.0f);
    EXPECT_EQ(Value(other), 6.0f);
    EXPECT_EQ(Value(source), 6.0f);
    EXPECT_NE(std::find(downstream->types.begin(), downstream->types.end(), MessageType::SceneTime),
              downstream->types.end());

    // A source without a float value carries no time, but the message still
    // travels on.
    auto drawable = std::make_shared<Drawable>();
    scene->drawables.Connect(drawable);
    downstream->types.clear();
    drawable->NotifyDependants(MessageType::SceneTime);
    EXPECT_EQ(scene->GetSceneTime(), 6.0f);
    EXPECT_NE(std::find(downstream->types.begin(), downstream->types.end(), MessageType::SceneTime),
              downstream->types.end());
}

TEST(SceneNode, AnyInputChangeIsAnnouncedDownstream) {
    auto scene = NewScene();
    auto downstream = std::make_shared<RecordingNode>();
    downstream->scene.Connect(scene);
    downstream->types.clear();
    scene->ambientFactor.DefaultNode()->SetValue(0.7f);
    EXPECT_EQ(downstream->types, std::vector<MessageType>{MessageType::OutputChanged});
    downstream->types.clear();
    scene->drawables.Connect(std::make_shared<Drawable>());
    EXPECT_NE(std::find(downstream->types.begin(), downstream->types.end(), MessageType::OutputChanged),
              downstream->types.end());
}

// The GL half: rendering into a small render-target set.
class SceneRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        targets = std::make_unique<RenderTargets>(Vec2(64.0f, 64.0f), false);
    }
    void TearDown() override {
        targets.reset();
        RenderTest::TearDown();
    }
    std::unique_ptr<RenderTargets> targets;
};

// The fluid walk draws into whatever target is bound (fluid passes bind
// their fluid's own); without a camera nothing else runs.
TEST_F(SceneRenderTest, WithoutACameraOnlyTheFluidWorkRuns) {
    auto material = std::make_shared<Material>();
    material->fluidPass.Connect(TintPass(Vec3(0.0f, 1.0f, 0.0f)));
    material->solidPass.Connect(TintPass(Vec3(1.0f, 0.0f, 0.0f)));
    material->shadowPass.Connect(TintPass(Vec3(0.0f, 0.0f, 1.0f)));
    auto drawable = std::make_shared<Drawable>();
    drawable->mesh.Connect(Square(0.0f, 0.0f, 0.5f));
    drawable->material.Connect(material);
    auto scene = NewScene();
    scene->camera.Connect(nullptr);
    scene->drawables.Connect(drawable);
    EXPECT_EQ(scene->GetLastBeatTime(), 0.0f);

    target->Begin(0x000000);
    GlobalShaderParameters g;
    TimeCallbacks::CallAll(12.5f);
    scene->Render(*targets, g);
    std::vector<uint32_t> pixels = target->Read();
    EXPECT_EQ(PixelAt(pixels, 0.0f, 0.0f), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(pixels, 0.9f, 0.9f), 0xFF000000u);
    // The scene's clock gave the beat; nothing else of the record changed.
    EXPECT_EQ(scene->GetLastBeatTime(), 12.5f);
    EXPECT_EQ(g.gRenderTargetSize, Vec2(0.0f, 0.0f));
    EXPECT_EQ(g.gTime, 0.0f);
}

// The Z prepass writes depth alone: whatever colour a shadow pass's stub
// writes, the clip's target keeps its colour where the prepass drew. The
// default camera looks at the square, which covers the middle of the 1024 x
// 1024 square target.
TEST_F(SceneRenderTest, TheZPrepassKeepsTheTargetsColour) {
    auto pass = TintPass(Vec3(0.0f, 0.0f, 1.0f));
    pass->renderState.depthTest = true;
    auto material = std::make_shared<Material>();
    material->shadowPass.Connect(pass);
    auto drawable = std::make_shared<Drawable>();
    drawable->mesh.Connect(Square(0.0f, 0.0f, 0.5f));
    drawable->material.Connect(material);
    const int middle = RenderTargets::SquareSize / 2;
    for (float disable : {1.0f, 0.0f}) {
        SCOPED_TRACE(disable);
        auto scene = NewScene();
        scene->disableZPrepass.DefaultNode()->SetValue(disable);
        scene->drawables.Connect(drawable);
        GlobalShaderParameters g;
        targets->BindSquareTarget(g);
        TheDevice->Clear(true, true, 0x804020);
        g.gDirectToSquare = 1.0f;
        scene->Render(*targets, g);

        float color[4] = {};
        float depth = -1.0f;
        glFinish();
        glGetTextureSubImage(targets->SquareColor1()->handle, 0, middle, middle, 0, 1, 1, 1, GL_RGBA,
                             GL_FLOAT, sizeof(color), color);
        glGetTextureSubImage(targets->SquareDepth()->handle, 0, middle, middle, 0, 1, 1, 1,
                             GL_DEPTH_COMPONENT, GL_FLOAT, sizeof(depth), &depth);
        EXPECT_NEAR(color[0], 128.0f / 255.0f, 1e-3f);
        EXPECT_NEAR(color[1], 64.0f / 255.0f, 1e-3f);
        EXPECT_NEAR(color[2], 32.0f / 255.0f, 1e-3f);
        // The prepass drew there: its depth replaced the clear's.
        if (disable > 0.5f) {
            EXPECT_EQ(depth, 1.0f);
        } else {
            EXPECT_LT(depth, 1.0f);
        }
    }
}

// Where the skylight's box is centred: the light view maps the centre to its
// origin. Positions are world space; the camera target is (10, 0, 0).
TEST_F(SceneRenderTest, ForcedShadowCenter) {
    struct Placed {
        Vec3 move;
        bool force;
        int parent; // index of the parent drawable, or -1 for a top-level one
    };
    struct Case {
        const char* what;
        std::vector<Placed> drawables;
        Vec3 center; // the forcing origin (world space), else the camera target
    } cases[] = {
        {"none forces: around the camera target", {{Vec3(3, 0, 0), false, -1}}, Vec3(10, 0, 0)},
        {"the forcing drawable at the target", {{Vec3(10, 0, 0), true, -1}}, Vec3(10, 0, 0)},
        {"elsewhere", {{Vec3(13, 2, -1), true, -1}}, Vec3(13, 2, -1)},
        {"the later of two top-level ones",
         {{Vec3(13, 2, -1), true, -1}, {Vec3(4, 0, 0), true, -1}},
         Vec3(4, 0, 0)},
        {"a forcing child over its forcing parent",
         {{Vec3(1, 1, 0), true, -1}, {Vec3(0, 2, 0), true, 0}},
         Vec3(1, 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = NewScene();
        std::static_pointer_cast<CameraNode>(scene->camera.GetNode())
            ->target.DefaultNode()
            ->SetValue(Vec3(10.0f, 0.0f, 0.0f));
        std::vector<std::shared_ptr<Drawable>> made;
        for (const Placed& p : c.drawables) {
            auto drawable = std::make_shared<Drawable>();
            drawable->move.DefaultNode()->SetValue(p.move);
            drawable->forceShadowCenter.DefaultNode()->SetValue(p.force ? 1.0f : 0.0f);
            if (p.parent < 0) {
                scene->drawables.Connect(drawable);
            } else {
                made[static_cast<size_t>(p.parent)]->children.Connect(drawable);
            }
            made.push_back(drawable);
        }
        GlobalShaderParameters g;
        scene->Render(*targets, g);

        bool forced = false;
        for (const Placed& p : c.drawables) {
            forced = forced || p.force;
        }
        if (forced) {
            Vec4 center = Transform(g.gSkylightCamera, Vec4(c.center.x, c.center.y, c.center.z, 1.0f));
            EXPECT_NEAR(center.x, 0.0f, 1e-4f);
            EXPECT_NEAR(center.y, 0.0f, 1e-4f);
            EXPECT_NEAR(center.z, 0.0f, 1e-4f);
        } else {
            // Not shifted: the light's view of the camera target as it is.
            Matrix unshifted = SceneNode::LightView(Vec3(0.5f, 0.5f, 0.5f), c.center);
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(g.gSkylightCamera.m[i], unshifted.m[i]) << i;
            }
        }
        // The light's box is the default 60 x 60 x 100.
        Matrix box = Matrix::Ortho(-30.0f, -30.0f, 30.0f, 30.0f, -50.0f, 50.0f);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(g.gSkylightProjection.m[i], box.m[i]);
        }
    }
}

// The skylight's map, drawn with the engine's shadow stubs, keeps per texel
// the surface nearest the light, which the solid pass's lookup then treats as
// the caster. The light travels along -z here, so the square at z = 2 lies
// nearer the light than the one at z = -2.
TEST_F(SceneRenderTest, TheShadowMapKeepsTheSurfaceNearestTheLight) {
    auto square = [](float z) {
        // The engine's own shadow stubs, drawn from both sides.
        auto pass = std::make_shared<Pass>();
        pass->faceMode.DefaultNode()->SetValue(0.5f);
        pass->vertexShader.Connect(TheShaderLibrary->Get("material/solid/shadowPass-vertex"));
        pass->fragmentShader.Connect(TheShaderLibrary->Get("material/solid/shadowPass-fragment"));
        auto material = std::make_shared<Material>();
        material->shadowPass.Connect(pass);
        auto drawable = std::make_shared<Drawable>();
        drawable->mesh.Connect(Square(0.0f, 0.0f, 0.5f));
        drawable->material.Connect(material);
        drawable->move.DefaultNode()->SetValue(Vec3(0.0f, 0.0f, z));
        return drawable;
    };
    auto shadowDepth = [&](std::vector<float> zs) {
        auto scene = NewScene();
        scene->skylightDirection.DefaultNode()->SetValue(Vec3(0.0f, 0.0f, -1.0f));
        scene->disableZPrepass.DefaultNode()->SetValue(1.0f);
        for (float z : zs) {
            scene->drawables.Connect(square(z));
        }
        GlobalShaderParameters g;
        scene->Render(*targets, g);
        float depth = -1.0f;
        glFinish();
        glGetTextureSubImage(targets->ShadowDepth()->handle, 0, RenderTargets::ShadowSize / 2,
                             RenderTargets::ShadowSize / 2, 0, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                             sizeof(depth), &depth);
        return depth;
    };
    const float nearer = shadowDepth({2.0f});
    const float farther = shadowDepth({-2.0f});
    EXPECT_LT(nearer, farther);
    EXPECT_LT(farther, 1.0f); // both lie inside the light's box
    EXPECT_EQ(shadowDepth({-2.0f, 2.0f}), nearer);
    EXPECT_EQ(shadowDepth({2.0f, -2.0f}), nearer);
    EXPECT_EQ(shadowDepth({}), 1.0f); // cleared
}

} // namespace
