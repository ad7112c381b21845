// The engine's shadow pass drawn the way a scene draws it: the skylight's
// depth map from an orthographic box around the camera target, then the
// solid pass from the camera reading that map.

#include "RenderFixture.h"

#include "gfx/FrameBuffer.h"
#include "gfx/Texture.h"
#include "math/Matrix.h"
#include "render/CameraNode.h"
#include "render/Drawable.h"
#include "render/EngineProgramSet.h"
#include "render/Material.h"
#include "render/MeshGeneratorNodes.h"
#include "render/RenderTargets.h"
#include "render/SolidMaterial.h"
#include "support/LogCapture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Skylight {
    Vec3 direction = Vec3(0.7f, -1.0f, 0.5f); // the way the light travels
    Vec3 box = Vec3(4.0f, 4.0f, 10.0f);       // half extents of the orthographic box
    float bias = 0.0f;
};

// A light grey floor with an orange cube standing in its middle and a blue
// sphere beside it, seen from above the +z side.
class ShadowSceneTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        ASSERT_TRUE(TheEngineProgramSet->IsComplete());

        auto floorMesh = std::make_shared<PlaneMeshNode>();
        floorMesh->size.DefaultNode()->SetValue(3.0f);
        floorMesh->resolution.DefaultNode()->SetValue(2.0f);
        auto cubeMesh = std::make_shared<CubeMeshNode>();
        for (ValueSlot<float>* size : {&cubeMesh->sizeX, &cubeMesh->sizeY, &cubeMesh->sizeZ}) {
            size->DefaultNode()->SetValue(CubeHalfSize);
        }
        auto sphereMesh = std::make_shared<GeosphereMeshNode>();
        sphereMesh->resolution.DefaultNode()->SetValue(3.0f);
        sphereMesh->size.DefaultNode()->SetValue(0.5f);

        floor = Placed(floorMesh, Material(Vec3(0.8f, 0.8f, 0.75f)), Vec3(0.0f, 0.0f, 0.0f));
        floor->children.Connect(
            Placed(cubeMesh, Material(Vec3(0.9f, 0.45f, 0.2f)), Vec3(0.0f, CubeHalfSize, 0.0f)));
        floor->children.Connect(
            Placed(sphereMesh, Material(Vec3(0.2f, 0.35f, 0.9f)), Vec3(-1.5f, 0.5f, 0.4f)));

        camera = std::make_shared<CameraNode>();
        camera->distance.DefaultNode()->SetValue(5.5f);
        camera->orientation.DefaultNode()->SetValue(Vec3(0.55f, 0.3f, 0.0f));
        camera->target.DefaultNode()->SetValue(Vec3(0.0f, 0.3f, 0.0f));
    }
    void TearDown() override {
        floor.reset();
        camera.reset();
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }

    static std::shared_ptr<SolidMaterial> Material(const Vec3& color) {
        auto material = std::make_shared<SolidMaterial>();
        material->FindSlot("color")->Connect(Value(color));
        return material;
    }
    static std::shared_ptr<Drawable> Placed(const std::shared_ptr<MeshNode>& mesh,
                                            const std::shared_ptr<SolidMaterial>& material, const Vec3& at) {
        auto drawable = std::make_shared<Drawable>();
        drawable->mesh.Connect(mesh);
        drawable->material.Connect(material);
        drawable->move.DefaultNode()->SetValue(at);
        return drawable;
    }

    // What a scene does for its shadow map and solid pass, with an optional Z
    // prepass; the main target is then resolved into a ping-pong texture and
    // read back as linear RGBA floats, rows from the bottom.
    std::vector<float> Render(RenderTargets& rt, const Skylight& light, bool prepass) {
        GlobalShaderParameters g;
        rt.BindShadowTarget(g);
        TheDevice->Clear(true, true, 0xFF00FF);
        const Vec3 d = Normalize(light.direction);
        const Vec3& s = light.box;
        g.gCamera = Matrix::LookAt(-d, Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)) *
                    Matrix::Translation(-camera->target.GetValue());
        g.gProjection = Matrix::Ortho(-s.x, -s.y, s.x, s.y, -s.z, s.z);
        g.gWorld = Matrix::Identity();
        g.gSkylightProjection = g.gProjection;
        g.gSkylightCamera = g.gCamera;
        g.gSkylightDirection = light.direction;
        g.gSkylightColor = Vec3(1.0f, 1.0f, 1.0f);
        g.gSkylightAmbient = Ambient;
        g.gSkylightSpread = 10.0f;
        g.gSkylightSampleSpread = 5.0f;
        g.gSkylightBias = light.bias;
        g.gSkylightTexture = nullptr;
        floor->Draw(g, PassKind::Shadow);

        rt.BindMainTarget(g);
        TheDevice->Clear(true, true, 0x203040);
        g.gSkylightBias = 0.0f;
        if (prepass) {
            g.gSkylightTexture = rt.ShadowDepth();
            camera->Apply(g);
            floor->Draw(g, PassKind::Shadow);
        }
        camera->Apply(g);
        g.gSkylightTexture = rt.ShadowDepth();
        floor->Draw(g, PassKind::Solid);
        cameraMatrix = g.gProjection * g.gCamera;

        const int w = static_cast<int>(rt.GetSize().x);
        const int h = static_cast<int>(rt.GetSize().y);
        TheDevice->BlitFrameBuffer(rt.MainFrameBuffer(), rt.CurrentPingPongFrameBuffer(), 0, 0, w, h, 0, 0, w,
                                   h);
        std::vector<float> pixels(static_cast<size_t>(w * h * 4));
        glFinish();
        glGetTextureImage(rt.PingPongColor(rt.PingPongIndex())->handle, 0, GL_RGBA, GL_FLOAT,
                          static_cast<GLsizei>(pixels.size() * sizeof(float)), pixels.data());
        return pixels;
    }

    // The red channel at the pixel a world point lands on in the last render.
    float RedAt(const std::vector<float>& pixels, int size, const Vec3& world) const {
        Vec4 clip = Transform(cameraMatrix, Vec4(world.x, world.y, world.z, 1.0f));
        int x = static_cast<int>((clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(size));
        int y = static_cast<int>((clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(size));
        EXPECT_TRUE(x >= 0 && x < size && y >= 0 && y < size)
            << world.x << ", " << world.y << ", " << world.z;
        x = std::clamp(x, 0, size - 1);
        y = std::clamp(y, 0, size - 1);
        return pixels[static_cast<size_t>((y * size + x) * 4)];
    }

    static void WritePicture(const char* path, const std::vector<float>& pixels, int size) {
        FILE* file = std::fopen(path, "wb");
        if (!file) {
            return;
        }
        std::fprintf(file, "P6 %d %d 255\n", size, size);
        for (int y = size - 1; y >= 0; --y) {
            for (int x = 0; x < size; ++x) {
                for (int c = 0; c < 3; ++c) {
                    float v = std::clamp(pixels[static_cast<size_t>((y * size + x) * 4 + c)], 0.0f, 1.0f);
                    std::fputc(static_cast<int>(v * 255.0f + 0.5f), file);
                }
            }
        }
        std::fclose(file);
    }

    static constexpr float CubeHalfSize = 0.6f;
    static constexpr float Ambient = 0.25f;
    // The floor's red albedo and its diffuse term under the default skylight.
    static constexpr float FloorRed = 0.8f;
    static constexpr float FloorCosine = 0.75809804f; // 1 / |(0.7, 1, 0.5)|
    // A point of the cube's top, (0.2, 1.2, 0.2), moved along the light to the floor.
    static constexpr Vec3 InCubeShadow = Vec3(1.04f, 0.0f, 0.8f);

    std::shared_ptr<Drawable> floor;
    std::shared_ptr<CameraNode> camera;
    Matrix cameraMatrix;
};

// The cube's shadow falls on the floor along the light (+x, +z); the floor
// beside it and the cube's top stay fully lit, with no self-shadowing.
// LUMO_TEST_DUMP=picture.ppm keeps a 256 x 256 picture of the scene.
TEST_F(ShadowSceneTest, CubeCastsItsShadowAlongTheLight) {
    const char* dump = std::getenv("LUMO_TEST_DUMP");
    const int size = dump ? 256 : 64;
    RenderTargets rt(Vec2(static_cast<float>(size), static_cast<float>(size)), false);
    LogCapture capture;
    std::vector<float> pixels = Render(rt, Skylight(), true);
    for (const auto& line : capture.Lines()) {
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    }
    if (dump) {
        WritePicture(dump, pixels, size);
    }

    const float lit = FloorRed * (Ambient + FloorCosine);
    const float shaded = FloorRed * Ambient;
    EXPECT_NEAR(RedAt(pixels, size, InCubeShadow), shaded, 0.02f);
    // The floor in front of the cube and to its left, out of every shadow.
    EXPECT_NEAR(RedAt(pixels, size, Vec3(-0.4f, 0.0f, 2.2f)), lit, 0.02f);
    EXPECT_NEAR(RedAt(pixels, size, Vec3(2.2f, 0.0f, -1.5f)), lit, 0.02f);
    // The cube's top, facing the light: lit, not shadowed by itself.
    EXPECT_NEAR(RedAt(pixels, size, Vec3(0.0f, 2.0f * CubeHalfSize, 0.0f)), 0.9f * (Ambient + FloorCosine),
                0.02f);
}

// The Z prepass draws the shadow pass from the camera: the solid pass then
// meets exactly that depth, so the picture is the same with and without it.
// With its culling as set up the prepass keeps the faces turned away from the
// camera; drawing both faces makes the solid pass meet the prepass depth on
// every visible pixel, so the two stubs must place vertices identically.
TEST_F(ShadowSceneTest, ZPrepassLeavesThePictureUnchanged) {
    RenderTargets rt(Vec2(48.0f, 48.0f), false);
    std::vector<float> without = Render(rt, Skylight(), false);
    for (float faceMode : {1.0f, 0.5f}) {
        TheEngineProgramSet->shadowPass->faceMode.DefaultNode()->SetValue(faceMode);
        std::vector<float> with = Render(rt, Skylight(), true);
        ASSERT_EQ(with.size(), without.size());
        size_t differing = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            differing += with[i] != without[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << faceMode;
    }
}

// gSkylightBias moves every depth of the map away from the light, in units
// of the box's depth: a bias larger than the gap between the cube's top and
// the floor (about 0.08 here) lets the light through the cube.
TEST_F(ShadowSceneTest, BiasPushesTheMapAwayFromTheLight) {
    RenderTargets rt(Vec2(48.0f, 48.0f), false);
    struct Case {
        float bias;
        float red;
    } cases[] = {
        {0.0f, FloorRed * Ambient},
        {0.01f, FloorRed * Ambient},
        {0.2f, FloorRed * (Ambient + FloorCosine)},
    };
    for (const Case& c : cases) {
        Skylight light;
        light.bias = c.bias;
        std::vector<float> pixels = Render(rt, light, false);
        EXPECT_NEAR(RedAt(pixels, 48, InCubeShadow), c.red, 0.02f) << c.bias;
    }
}

// The shadow pass writes depth and nothing else: a colour target bound with
// it (the Z prepass) keeps its colour everywhere, also where it drew.
TEST_F(ShadowSceneTest, ShadowPassKeepsTheColourTarget) {
    constexpr int Size = 32;
    RenderTargets rt(Vec2(Size, Size), false);
    GlobalShaderParameters g;
    rt.BindMainTarget(g);
    TheDevice->Clear(true, true, 0x336699);
    camera->Apply(g);
    floor->Draw(g, PassKind::Shadow);

    // The depth it wrote, through a plain depth target (the main one is multisampled).
    auto depth = TheDevice->CreateTexture(Size, Size, TextureFormat::Depth, nullptr, false, false, false);
    std::shared_ptr<FrameBuffer> depthFrameBuffer = TheDevice->CreateFrameBuffer(depth, nullptr, nullptr);
    glBlitNamedFramebuffer(static_cast<GLuint>(rt.MainFrameBuffer()), depthFrameBuffer->handle, 0, 0, Size,
                           Size, 0, 0, Size, Size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    TheDevice->BlitFrameBuffer(rt.MainFrameBuffer(), rt.CurrentPingPongFrameBuffer(), 0, 0, Size, Size, 0, 0,
                               Size, Size);
    std::vector<float> depths(Size * Size);
    std::vector<float> pixels(Size * Size * 4);
    glFinish();
    glGetTextureImage(depth->handle, 0, GL_DEPTH_COMPONENT, GL_FLOAT, static_cast<GLsizei>(depths.size() * 4),
                      depths.data());
    glGetTextureImage(rt.PingPongColor(rt.PingPongIndex())->handle, 0, GL_RGBA, GL_FLOAT,
                      static_cast<GLsizei>(pixels.size() * 4), pixels.data());
    depthFrameBuffer.reset();

    size_t drawn = 0;
    size_t changed = 0;
    for (size_t i = 0; i < depths.size(); ++i) {
        drawn += depths[i] < 1.0f ? 1 : 0;
        const float expected[4] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f};
        for (int c = 0; c < 4; ++c) {
            changed += std::abs(pixels[i * 4 + c] - expected[c]) > 1e-3f ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 50u) << "the cube and the sphere leave their depth";
    EXPECT_EQ(changed, 0u);
}

} // namespace
