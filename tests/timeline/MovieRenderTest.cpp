// Movies drawn for real into a 64 x 64 render-target set whose output is the
// test window's back buffer.

#include "../render/RenderFixture.h"

#include "document/LoadDocument.h"
#include "gfx/FrameBuffer.h"
#include "gfx/Texture.h"
#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "nodes/SceneTimeNode.h"
#include "render/CameraNode.h"
#include "render/Drawable.h"
#include "render/EngineProgramSet.h"
#include "render/Material.h"
#include "render/RenderTargets.h"
#include "render/SceneNode.h"
#include "support/LogCapture.h"
#include "system/TimeCallbacks.h"
#include "timeline/ClipNode.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Size = 64;

// Draws the mesh where it lies in clip space, whatever the camera.
constexpr const char* ClipSpaceVertex = ":name \"clip-space-vertex\"\n"
                                        "SHADER {\n"
                                        "  gl_Position = vec4(aPosition, 1.0);\n"
                                        "}\n";

// 0xAARRGGBB of a colour as an 8-bit target stores it.
uint32_t Packed(const Vec3& c) {
    auto channel = [](float v) {
        return static_cast<uint32_t>(std::lround(v * 255.0f));
    };
    return 0xFF000000u | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

const Vec3 Grey(0.5f, 0.5f, 0.5f);
const Vec3 Sky(0.2f, 0.6f, 1.0f);
const Vec3 Orange(1.0f, 0.4f, 0.0f);
const Vec3 Teal(0.0f, 0.4f, 0.8f);
const Vec3 Pink(1.0f, 0.2f, 0.6f);
constexpr int Marker = 0xFF00FF;

struct Flags {
    float clearColor = 0;
    float clearDepth = 0;
    float copy = 0;
    float square = 0;
    float after = 0;
};

class MovieRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        ASSERT_TRUE(TheEngineProgramSet->IsComplete());
        targets = std::make_unique<RenderTargets>(Vec2(Size, Size), false);
        movie = std::static_pointer_cast<MovieNode>(NodeRegistry::Instance().FindByName("Movie")->Create());
    }
    void TearDown() override {
        movie.reset();
        targets.reset();
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }

    // Both faces, one colour; "Blending" 1 draws over, 0.5 adds.
    static std::shared_ptr<Pass> FlatPass(const Vec3& colour, float blending) {
        auto pass = std::make_shared<Pass>();
        pass->faceMode.DefaultNode()->SetValue(0.5f);
        pass->blending.DefaultNode()->SetValue(blending);
        auto fragment = Stub(TintFragment);
        fragment->GetParamSlot("tint")->Connect(Value(colour));
        pass->vertexShader.Connect(Stub(ClipSpaceVertex));
        pass->fragmentShader.Connect(fragment);
        return pass;
    }

    // A square of clip space drawn in one colour by the solid pass.
    static std::shared_ptr<Drawable> FlatDrawable(float cx, float cy, float h, const Vec3& colour) {
        auto material = std::make_shared<Material>();
        material->solidPass.Connect(FlatPass(colour, 1.0f));
        auto drawable = std::make_shared<Drawable>();
        drawable->mesh.Connect(Square(cx, cy, h));
        drawable->material.Connect(material);
        return drawable;
    }

    static std::shared_ptr<SceneNode> SceneOf(const std::shared_ptr<Drawable>& drawable) {
        auto scene = std::make_shared<SceneNode>();
        scene->camera.Connect(std::make_shared<CameraNode>());
        if (drawable) {
            scene->drawables.Connect(drawable);
        }
        return scene;
    }

    std::shared_ptr<ClipNode> AddClip(float start, float length, float track,
                                      const std::shared_ptr<SceneNode>& scene, const Flags& flags) {
        auto clip = std::make_shared<ClipNode>();
        clip->startTime.DefaultNode()->SetValue(start);
        clip->clipLength.DefaultNode()->SetValue(length);
        clip->track.DefaultNode()->SetValue(track);
        clip->clearColorBuffer.DefaultNode()->SetValue(flags.clearColor);
        clip->clearDepthBuffer.DefaultNode()->SetValue(flags.clearDepth);
        clip->copyToSecondaryBuffer.DefaultNode()->SetValue(flags.copy);
        clip->targetSquareBuffer.DefaultNode()->SetValue(flags.square);
        clip->afterPostprocess.DefaultNode()->SetValue(flags.after);
        if (scene) {
            clip->scene.Connect(scene);
        }
        movie->clips.Connect(clip);
        return clip;
    }

    // The output target is the window: fill it with a colour no step draws.
    static void FillOutput(int rgb) {
        TheDevice->BindFrameBuffer(0);
        TheDevice->SetViewport(0, 0, Size, Size, 0.0f, 1.0f);
        TheDevice->Clear(true, true, rgb);
    }
    static std::vector<uint32_t> ReadOutput() {
        std::vector<uint32_t> pixels(Size * Size);
        TheDevice->BindFrameBuffer(0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * Size + x]; }

    // Post-processing resolves the scene into the ping-pong pair and blurs
    // there: a pair still holding the marker saw no post-processing.
    void MarkPingPong() {
        for (int k : {0, 1}) {
            TheDevice->BindFrameBuffer(targets->PingPongFrameBuffer(k));
            TheDevice->SetViewport(0, 0, Size, Size, 0.0f, 1.0f);
            TheDevice->Clear(true, false, Marker);
        }
        pingPongBefore = targets->PingPongIndex();
    }
    bool PingPongTouched() const {
        for (int k : {0, 1}) {
            const std::shared_ptr<Texture>& texture = targets->PingPongColor(k);
            std::vector<float> texels(Size * Size * 4);
            glFinish();
            glGetTextureImage(texture->handle, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(texels.size() * 4),
                              texels.data());
            for (size_t i = 0; i < texels.size(); i += 4) {
                if (texels[i] != 1.0f || texels[i + 1] != 0.0f || texels[i + 2] != 1.0f) {
                    return true;
                }
            }
        }
        return false;
    }
    // One run at this width swaps the pair an odd number of times: once for
    // the resolve, and twice more when the blur programs exist (no halvings
    // at 256 pixels or less). The parity thus tells one run from two.
    int PingPongParity() const { return (targets->PingPongIndex() - pingPongBefore + 2) % 2; }

    static std::array<float, 4> Texel(const std::shared_ptr<Texture>& texture, int x, int y) {
        std::array<float, 4> texel{};
        glFinish();
        glGetTextureSubImage(texture->handle, 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(texel),
                             texel.data());
        return texel;
    }
    static void ExpectTexel(const std::shared_ptr<Texture>& texture, int x, int y, const Vec3& colour) {
        std::array<float, 4> texel = Texel(texture, x, y);
        EXPECT_NEAR(texel[0], colour.x, 1e-3f);
        EXPECT_NEAR(texel[1], colour.y, 1e-3f);
        EXPECT_NEAR(texel[2], colour.z, 1e-3f);
    }
    // The main target's depth at (x, y), its samples resolved through a
    // plain depth target.
    float MainDepthAt(int x, int y) const {
        auto depth = TheDevice->CreateTexture(Size, Size, TextureFormat::Depth, nullptr, false, false, false);
        std::shared_ptr<FrameBuffer> frameBuffer = TheDevice->CreateFrameBuffer(depth, nullptr, nullptr);
        glBlitNamedFramebuffer(static_cast<GLuint>(targets->MainFrameBuffer()), frameBuffer->handle, 0, 0,
                               Size, Size, 0, 0, Size, Size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        return DepthAt(depth, x, y);
    }
    static float DepthAt(const std::shared_ptr<Texture>& texture, int x, int y) {
        float depth = -1.0f;
        glFinish();
        glGetTextureSubImage(texture->handle, 0, x, y, 0, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                             sizeof(depth), &depth);
        return depth;
    }
    // The main target's multisampled image, resolved into the secondary one.
    void ResolveMain() {
        TheDevice->BlitFrameBuffer(targets->MainFrameBuffer(), targets->SecondaryFrameBuffer(), 0, 0, Size,
                                   Size, 0, 0, Size, Size);
    }

    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<MovieNode> movie;
    int pingPongBefore = 0;
};

TEST_F(MovieRenderTest, AfterPostprocessClipDrawsItsExactColourOverThePostProcessedImage) {
    AddClip(0, 10, 0, SceneOf(FlatDrawable(0, 0, 1, Grey)), {.clearColor = 1, .clearDepth = 1});
    AddClip(0, 10, 1, SceneOf(FlatDrawable(-0.5f, 0, 0.5f, Sky)), {.after = 1});
    FillOutput(Marker);
    MarkPingPong();

    movie->Render(*targets, 1.0f);

    std::vector<uint32_t> output = ReadOutput();
    EXPECT_EQ(At(output, 16, 32), Packed(Sky)); // left half: the clip, exactly
    EXPECT_EQ(At(output, 1, 20), Packed(Sky));
    // Right half: post-processing's image of the grey scene.
    EXPECT_NE(At(output, 48, 32), Packed(Sky));
    EXPECT_NE(At(output, 48, 32), 0xFF000000u | Marker);
    EXPECT_TRUE(PingPongTouched());
    EXPECT_EQ(PingPongParity(), 1);
    EXPECT_EQ(movie->GetParameters().gDirectToScreen, 1.0f);
}

// Post-processing runs before track 0's "After postprocess" clip; the later
// clips, marked or not, then draw straight into the output, and nothing is
// post-processed after them (it would cover the first clip's colour).
TEST_F(MovieRenderTest, ClipsAfterTheFirstAfterPostprocessClipDrawIntoTheOutput) {
    AddClip(0, 10, 0, SceneOf(FlatDrawable(-0.5f, 0, 0.5f, Sky)), {.clearColor = 1, .after = 1});
    AddClip(0, 10, 1, SceneOf(FlatDrawable(0.5f, 0.5f, 0.5f, Orange)), {});
    AddClip(0, 10, 2, SceneOf(FlatDrawable(0.5f, -0.5f, 0.5f, Teal)), {.after = 1});
    FillOutput(Marker);
    MarkPingPong();

    movie->Render(*targets, 5.0f);

    std::vector<uint32_t> output = ReadOutput();
    EXPECT_EQ(At(output, 16, 32), Packed(Sky));
    EXPECT_EQ(At(output, 48, 48), Packed(Orange));
    EXPECT_EQ(At(output, 48, 16), Packed(Teal));
    EXPECT_TRUE(PingPongTouched());
    EXPECT_EQ(PingPongParity(), 1);
}

TEST_F(MovieRenderTest, ATrackDrawsItsFirstClipInStartOrderThatContainsTheBeat) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, Vec3>> clips; // start and colour, in connection order; length 3
        Vec3 shown;
    } cases[] = {
        {"equal starts: the first connected", {{2, Sky}, {2, Orange}}, Sky},
        {"equal starts, the other way round", {{2, Orange}, {2, Sky}}, Orange},
        {"the smaller start, whatever the connection order", {{2, Sky}, {2, Orange}, {1, Teal}}, Teal},
        {"an ended clip does not stop the walk", {{-5, Pink}, {2, Sky}}, Sky},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movie = std::make_shared<MovieNode>();
        for (const auto& [start, colour] : c.clips) {
            AddClip(start, 3, 4, SceneOf(FlatDrawable(0, 0, 1, colour)), {.clearColor = 1, .after = 1});
        }
        movie->Render(*targets, 3.0f);
        EXPECT_EQ(At(ReadOutput(), 32, 32), Packed(c.shown));
    }
}

TEST_F(MovieRenderTest, PostProcessingRunsAtMostOncePerFrame) {
    const Flags Plain{.clearColor = 1};
    const Flags Marked{.clearColor = 1, .after = 1};
    struct Case {
        const char* what;
        std::vector<Flags> clips; // on tracks 0, 1, ...; all active
        float beat;
        bool post;
    } cases[] = {
        {"ordinary clips only: once, after all tracks", {Plain, Plain, Plain}, 1.0f, true},
        {"two marked clips among ordinary ones", {Plain, Marked, Plain, Marked}, 1.0f, true},
        {"no clips", {}, 1.0f, false},
        {"no clip active yet", {Plain, Marked}, -1.0f, false},
        {"every clip ended", {Plain, Marked}, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movie = std::make_shared<MovieNode>();
        for (size_t k = 0; k < c.clips.size(); ++k) {
            AddClip(0, 2, static_cast<float>(k), SceneOf(FlatDrawable(0, 0, 0.5f, Grey)), c.clips[k]);
        }
        FillOutput(Marker);
        MarkPingPong();
        movie->Render(*targets, c.beat);
        EXPECT_EQ(PingPongTouched(), c.post);
        EXPECT_EQ(PingPongParity(), c.post ? 1 : 0);
        if (!c.post) {
            // Nothing drawn: the frame is the output target cleared to black.
            std::vector<uint32_t> output = ReadOutput();
            EXPECT_EQ(At(output, 32, 32), 0xFF000000u);
            EXPECT_EQ(At(output, 1, 62), 0xFF000000u);
        }
    }
}

TEST_F(MovieRenderTest, AClipIsDrawnFromItsStartUntilBeforeItsEnd) {
    AddClip(4, 2, 0, SceneOf(FlatDrawable(0, 0, 1, Pink)), {.clearColor = 1, .after = 1});
    for (float beat : {3.99f, 4.0f, 5.99f, 6.0f}) {
        FillOutput(Marker);
        movie->Render(*targets, beat);
        const bool shown = beat >= 4.0f && beat < 6.0f;
        EXPECT_EQ(At(ReadOutput(), 32, 32), shown ? Packed(Pink) : 0xFF000000u) << "beat " << beat;
    }
}

TEST_F(MovieRenderTest, CopyToSecondaryBufferTakesTheMainImageSoFar) {
    const Vec3 colour(0.25f, 0.5f, 0.75f);
    AddClip(0, 1, 0, SceneOf(FlatDrawable(0, 0, 1, colour)), {.clearColor = 1, .clearDepth = 1});
    AddClip(0, 1, 1, nullptr, {.copy = 1});
    movie->Render(*targets, 0.5f);
    ExpectTexel(targets->SecondaryColor(), 10, 10, colour);
    ExpectTexel(targets->SecondaryColor(), 60, 50, colour);
}

// Each kind of pass adds its own primary, so the image tells which of the
// scene's walks drew colour into it. The Z prepass (the shadow kind, from the
// camera) draws depth alone: only the shadow kind writes depth here, so the
// target's depth tells whether the prepass ran.
TEST_F(MovieRenderTest, TheSceneWalksItsPassKindsIntoTheTargetItsClipChose) {
    auto kindsScene = [this](float disablePrepass, float dofEnabled) {
        auto material = std::make_shared<Material>();
        material->shadowPass.Connect(FlatPass(Vec3(0.0f, 0.25f, 0.0f), 0.5f));
        for (auto [slot, colour] : {std::pair{&material->solidPass, Vec3(0.25f, 0.0f, 0.0f)},
                                    std::pair{&material->zPostpass, Vec3(0.0f, 0.0f, 0.25f)}}) {
            std::shared_ptr<Pass> pass = FlatPass(colour, 0.5f);
            pass->renderState.depthTest = false; // and so no depth writes
            slot->Connect(pass);
        }
        auto drawable = std::make_shared<Drawable>();
        drawable->mesh.Connect(Square(0, 0, 1));
        drawable->material.Connect(material);
        auto scene = SceneOf(drawable);
        scene->disableZPrepass.DefaultNode()->SetValue(disablePrepass);
        scene->dofEnabled.DefaultNode()->SetValue(dofEnabled);
        scene->dofFocusDistance.DefaultNode()->SetValue(7.0f);
        return scene;
    };
    const Flags clear{.clearColor = 1, .clearDepth = 1};

    // Main target: Z prepass, solid pass and Z postpass; the scene's depth of
    // field reaches the parameters.
    AddClip(0, 1, 0, kindsScene(0.0f, 1.0f), clear);
    movie->Render(*targets, 0.5f);
    ResolveMain();
    ExpectTexel(targets->SecondaryColor(), 32, 32, Vec3(0.25f, 0.0f, 0.25f));
    EXPECT_NEAR(MainDepthAt(32, 32), 0.5f, 1e-3f);
    EXPECT_EQ(movie->GetParameters().gPPDofEnabled, 1.0f);
    EXPECT_EQ(movie->GetParameters().gPPDofFocusDistance, 7.0f);
    // The shadow map got its depth from the shadow kind as well.
    EXPECT_NEAR(DepthAt(targets->ShadowDepth(), 1024, 1024), 0.5f, 1e-3f);

    // Without the Z prepass: the same colour, and the depth as cleared.
    movie = std::make_shared<MovieNode>();
    AddClip(0, 1, 0, kindsScene(1.0f, 0.0f), clear);
    movie->Render(*targets, 0.5f);
    ResolveMain();
    ExpectTexel(targets->SecondaryColor(), 32, 32, Vec3(0.25f, 0.0f, 0.25f));
    EXPECT_EQ(MainDepthAt(32, 32), 1.0f);
    EXPECT_EQ(movie->GetParameters().gPPDofEnabled, 0.0f);

    // Into the square target (also at exactly 0.5): the Z prepass and the
    // solid pass but no Z postpass, and the depth of field stays as the last
    // main-target scene left it.
    for (float square : {1.0f, 0.5f}) {
        SCOPED_TRACE(square);
        movie = std::make_shared<MovieNode>();
        movie->GetParameters().gPPDofEnabled = 0.0f;
        Flags intoSquare = clear;
        intoSquare.square = square;
        AddClip(0, 1, 0, kindsScene(0.0f, 1.0f), intoSquare);
        movie->Render(*targets, 0.5f);
        ExpectTexel(targets->SquareColor1(), 512, 512, Vec3(0.25f, 0.0f, 0.0f));
        EXPECT_NEAR(DepthAt(targets->SquareDepth(), 512, 512), 0.5f, 1e-3f);
        EXPECT_EQ(movie->GetParameters().gDirectToSquare, square);
        EXPECT_EQ(movie->GetParameters().gRenderTargetSize, Vec2(1024.0f, 1024.0f));
        EXPECT_EQ(movie->GetParameters().gPPDofEnabled, 0.0f);
    }
}

TEST_F(MovieRenderTest, TheSceneTimeCountsFromTheStartOrTheFakeStart) {
    struct Case {
        float fakeStart;
        float sceneTime;
    } cases[] = {{-1.0f, 2.0f}, {2.0f, 10.0f}, {0.0f, 12.0f}, {-0.5f, 2.0f}};
    for (const Case& c : cases) {
        movie = std::make_shared<MovieNode>();
        auto sceneTime = std::make_shared<SceneTimeNode>();
        auto scene = SceneOf(nullptr);
        scene->ambientFactor.Connect(sceneTime);
        auto clip = AddClip(10, 5, 0, scene, {});
        clip->fakeStartTime.DefaultNode()->SetValue(c.fakeStart);
        movie->Render(*targets, 12.0f);
        EXPECT_EQ(*sceneTime->GetValue(), c.sceneTime) << "fake start " << c.fakeStart;
    }
}

// A frame drawn through DrawMovieFrame hands the beat to the time callbacks
// before the movie draws: each scene's clock, from which its fluids take
// their step, then reads the frame's own beat. A frame drawn without them
// leaves the clock where it was and the fluids standing still.
TEST_F(MovieRenderTest, AFrameRunsTheTimeCallbacksBeforeTheMovieDraws) {
    auto scene = SceneOf(FlatDrawable(0, 0, 1, Grey));
    AddClip(0, 10, 0, scene, {.clearColor = 1, .clearDepth = 1});
    // What the scene's clock had drawn with when a registered callback ran.
    struct Seen {
        const SceneNode* scene;
        std::vector<std::pair<float, float>> calls; // {beat given, the scene's last beat}
    } seen{scene.get(), {}};
    const TimeCallback record{&seen, [](void* target, float beat) {
                                  Seen& s = *static_cast<Seen*>(target);
                                  s.calls.emplace_back(beat, s.scene->GetLastBeatTime());
                              }};
    TimeCallbacks::Insert(record);
    for (float beat : {0.5f, 0.75f, 2.0f}) {
        DrawMovieFrame(*movie, *targets, beat);
        EXPECT_EQ(scene->GetLastBeatTime(), beat);
    }
    TimeCallbacks::Erase(record);
    // Each frame's callbacks ran while the scene still held the frame before.
    const std::vector<std::pair<float, float>> expected = {{0.5f, 0.0f}, {0.75f, 0.5f}, {2.0f, 0.75f}};
    EXPECT_EQ(seen.calls, expected);
}

TEST_F(MovieRenderTest, AMovieThatCannotRenderDrawsWhatItCanAndNeverCrashes) {
    // Without the engine program set: clips draw, nothing is post-processed.
    TheEngineProgramSet.reset();
    AddClip(0, 1, 0, SceneOf(FlatDrawable(0, 0, 1, Grey)), {.clearColor = 1});
    AddClip(0, 1, 1, SceneOf(FlatDrawable(-0.5f, 0, 0.5f, Sky)), {.after = 1});
    FillOutput(Marker);
    MarkPingPong();
    movie->Render(*targets, 0.5f);
    EXPECT_EQ(At(ReadOutput(), 16, 32), Packed(Sky));
    EXPECT_FALSE(PingPongTouched());

    // Targets whose size was refused have no framebuffers: nothing is drawn.
    LogCapture capture;
    RenderTargets refused(Vec2(-3.0f, 20.0f), false);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "not usable"));
    FillOutput(Marker);
    movie->Render(refused, 0.5f);
    EXPECT_EQ(At(ReadOutput(), 32, 32), 0xFF000000u | Marker);
}

// A document with a scene, a clip and a movie loads through the loader and plays.
TEST_F(MovieRenderTest, ADocumentWithSceneClipAndMoviePlays) {
    constexpr const char* document = R"({"nodes": [
      {"node": "Movie", "id": 1, "slots": {"clips": {"connect": [6, 7]}}},
      {"node": "Camera", "id": 2, "slots": {"Distance": {"default": 6.0}}},
      {"node": "Cube", "id": 3,
       "slots": {"SizeX": {"default": 0.5}, "SizeY": {"default": 0.5}, "SizeZ": {"default": 0.5}}},
      {"node": "Solid Material", "id": 4, "slots": {"color": {"default": {"x": 0.9, "y": 0.2, "z": 0.1}}}},
      {"node": "Drawable", "id": 5, "slots": {"Mesh": {"connect": 3}, "Material": {"connect": 4},
                                               "Scale": {"connect": 11, "default": 0.0}}},
      {"node": "Clip", "id": 6, "slots": {"scene": {"connect": 8}, "Start time": {"connect": 9, "default": 0.0},
                                           "Clip Length": {"default": 4.0},
                                           "Clear color buffer": {"default": 1.0},
                                           "Clear depth buffer": {"default": 1.0}}},
      {"node": "Clip", "id": 7, "slots": {"scene": {"connect": 8}, "Start time": {"default": 0.0},
                                           "Clip Length": {"default": 2.0},
                                           "Clear color buffer": {"default": 1.0},
                                           "Clear depth buffer": {"default": 1.0}}},
      {"node": "Scene", "id": 8, "slots": {"Drawables": {"connect": [5]}, "Camera": {"connect": 2},
                                            "Skylight direction": {"default": {"x": -0.3, "y": -1.0, "z": -0.4}}}},
      {"node": "Float", "id": 9, "value": 1.0},
      {"node": "Scene Time", "id": 11},
      {"node": "Properties", "id": 12},
      {"node": "Document", "id": 13, "slots": {"movie": {"connect": 1}, "properties": {"connect": 12}}}
    ]})";
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(document);
    ASSERT_NE(root, nullptr);
    for (const auto& line : capture.Lines()) {
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    }
    auto loaded = std::dynamic_pointer_cast<MovieNode>(root->movie.GetNode());
    ASSERT_NE(loaded, nullptr);
    // The movie came first in the document: the start time connected to the
    // Float afterwards still sorts clip 6 after clip 7.
    ASSERT_EQ(loaded->GetTracks()[0].size(), 2u);
    EXPECT_EQ(loaded->GetTracks()[0][0]->startTime.GetValue(), 0.0f);
    EXPECT_EQ(loaded->GetTracks()[0][1]->startTime.GetValue(), 1.0f);
    EXPECT_EQ(loaded->GetLength(), 5.0f);

    // At beat 2.5 the first clip has ended; the second (from beat 1) shows
    // the scene at scene time 1.5: the cube, scaled by 2^1.5, covers the
    // middle of the picture.
    FillOutput(Marker);
    loaded->Render(*targets, 2.5f);
    for (const auto& line : capture.Lines()) {
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    }
    std::vector<uint32_t> output = ReadOutput();
    // LUMO_TEST_DUMP=picture.ppm keeps the picture for a look.
    if (const char* dump = std::getenv("LUMO_TEST_DUMP")) {
        if (FILE* file = std::fopen(dump, "wb")) {
            std::fprintf(file, "P6 %d %d 255\n", Size, Size);
            for (int y = Size - 1; y >= 0; --y) {
                for (int x = 0; x < Size; ++x) {
                    const uint32_t p = At(output, x, y);
                    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                                  static_cast<unsigned char>(p >> 8),
                                                  static_cast<unsigned char>(p)};
                    std::fwrite(rgb, 1, 3, file);
                }
            }
            std::fclose(file);
        }
    }
    EXPECT_NE(At(output, 32, 32), 0xFF000000u | Marker);
    EXPECT_GT(Red(At(output, 32, 32)), Blue(At(output, 32, 32)));
}

} // namespace
