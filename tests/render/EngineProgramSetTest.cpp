// The engine program set built from the stub folder, and post-processing run
// for real on small render targets: depth of field, the downsampled bloom
// blur and the final blend into the output target (the window).

#include "RenderFixture.h"

#include "gfx/Texture.h"
#include "math/Matrix.h"
#include "render/Drawable.h"
#include "render/EngineProgramSet.h"
#include "render/Material.h"
#include "render/RenderTargets.h"
#include "render/SolidMaterial.h"
#include "support/LogCapture.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The keys of the post-processing and shadow stubs, which the stub folder holds.
const std::vector<std::string> PostAndShadowKeys = {
    "postprocess/fullscreen-vertex",       "postprocess/gaussianblur-horizontal-first",
    "postprocess/gaussianblur-horizontal", "postprocess/gaussianblur-vertical",
    "postprocess/gaussianblur-blend-msaa", "postprocess/depth-of-field",
    "material/solid/shadowPass-vertex",    "material/solid/shadowPass-fragment",
};

// One pixel per column of 0.6 grey, the next black: sharp edges everywhere,
// and below the bloom threshold, so post-processing adds no bloom.
constexpr const char* StripesFragment =
    ":name \"stripes\"\n"
    ":output vec4 GBufferTargetA\n"
    "SHADER {\n"
    "  GBufferTargetA = vec4(vec3(0.6 * mod(floor(gl_FragCoord.x), 2.0)), 1.0);\n"
    "}\n";

class EngineProgramSetTest : public RenderTest {
protected:
    void TearDown() override {
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }

    // The engine's set, from the stub folder.
    EngineProgramSet& MakeSet() {
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        EXPECT_TRUE(TheEngineProgramSet->IsComplete());
        return *TheEngineProgramSet;
    }

    // Draws a mesh node with a pass into whatever target is bound.
    static void Draw(Pass& pass, const std::shared_ptr<StaticMeshNode>& mesh, GlobalShaderParameters& g) {
        pass.Apply(&g);
        ASSERT_TRUE(pass.HasProgram());
        mesh->GetMesh()->Render(1, PrimitiveType::Triangles);
    }

    // The output target outside video mode is the window: its lower-left
    // corner, as 0xAARRGGBB, rows from the bottom.
    static std::vector<uint32_t> ReadOutput(int width, int height) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
        TheDevice->BindFrameBuffer(0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        return pixels;
    }

    // Post-processing with depth of field focused at distance 5 through
    // the projection, blurring up to 6 pixels of a 48-line picture.
    static void PostProcessInFocusAt5(EngineProgramSet& set, RenderTargets& rt, GlobalShaderParameters& g,
                                      const Matrix& projection) {
        g.gProjection = projection;
        g.gPPDofEnabled = 1.0f;
        g.gPPDofFocusDistance = 5.0f;
        g.gPPDofBlur = 135.0f; // 6 pixels at 48 lines
        g.gPPDofScale = 3.0f;
        g.gPPDofBleed = 0.04f;
        set.PostProcess(rt, g);
    }

    // RGBA floats of a plain texture, rows from the bottom.
    static std::vector<float> ReadFloats(const std::shared_ptr<Texture>& texture) {
        std::vector<float> pixels(static_cast<size_t>(texture->width * texture->height * 4));
        glFinish();
        glGetTextureImage(texture->handle, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(pixels.size() * 4),
                          pixels.data());
        return pixels;
    }
};

TEST_F(EngineProgramSetTest, BuildsCompletelyFromTheStubFolder) {
    for (const char* const* key = EngineProgramSet::RequiredStubs; *key; ++key) {
        EXPECT_TRUE(TheShaderLibrary->Contains(*key)) << *key << " is missing from the stub folder";
    }
    LogCapture capture;
    EngineProgramSet& set = MakeSet();
    ASSERT_TRUE(set.IsComplete());
    ASSERT_NE(set.shadowPass, nullptr);
    set.shadowPass->Update();
    for (const auto& line : capture.Lines()) {
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    }

    for (Pass* pass :
         {set.blurHorizontalFirstPass.get(), set.blurHorizontalPass.get(), set.blurVerticalPass.get(),
          set.blurBlendPass.get(), set.depthOfFieldPass.get(), set.fluidCurlPass.get(),
          set.fluidVorticityPass.get(), set.fluidDivergencePass.get(), set.fluidFadeoutPass.get(),
          set.fluidPressurePass.get(), set.fluidGradientSubtractPass.get(), set.fluidAdvectionPass.get()}) {
        ASSERT_NE(pass, nullptr);
        EXPECT_TRUE(pass->HasProgram());
        EXPECT_FALSE(pass->renderState.depthTest);
        EXPECT_EQ(pass->blending.GetValue(), 1.0f);
        EXPECT_EQ(pass->faceMode.GetValue(), 0.5f);
    }
    EXPECT_TRUE(set.shadowPass->HasProgram());
    EXPECT_TRUE(set.shadowPass->renderState.depthTest);
    EXPECT_EQ(set.shadowPass->blending.GetValue(), 0.0f);
    EXPECT_EQ(set.shadowPass->faceMode.GetValue(), 1.0f);
    ASSERT_NE(set.quad, nullptr);
}

// Without one of its stubs the set names the key once and builds nothing;
// post-processing with it then does nothing, without a crash.
TEST_F(EngineProgramSetTest, MissingStubIsOneErrorAndAnIncompleteSet) {
    std::map<std::string, std::string> full;
    for (const auto& [key, stub] : TheShaderLibrary->GetStubs()) {
        full[key] = stub->GetSource();
    }
    RenderTargets rt(Vec2(16.0f, 16.0f), false);
    for (const std::string& missing : PostAndShadowKeys) {
        TheShaderLibrary = std::make_unique<ShaderLibrary>();
        for (const auto& [key, text] : full) {
            if (key != missing) {
                TheShaderLibrary->Set(key, text);
            }
        }
        LogCapture capture;
        EngineProgramSet set;
        GlobalShaderParameters g;
        g.gPPDofEnabled = 1.0f;
        set.PostProcess(rt, g);
        g.gPPDofEnabled = 0.0f;
        set.PostProcess(rt, g);
        set.Blur(rt, g);
        set.Blend(rt, g, rt.MainColor());

        size_t errors = 0;
        for (const LogCapture::Line& line : capture.Lines()) {
            errors += line.level == LogLevel::Error ? 1 : 0;
        }
        EXPECT_EQ(errors, 1u) << missing;
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"" + missing + "\"")) << missing;
        EXPECT_FALSE(set.IsComplete()) << missing;
        EXPECT_EQ(set.shadowPass, nullptr) << missing;
        EXPECT_EQ(set.blurBlendPass, nullptr) << missing;
        EXPECT_EQ(set.quad, nullptr) << missing;
    }
}

// Every Solid Material casts its shadow with the set's one shadow pass.
TEST_F(EngineProgramSetTest, SolidMaterialsShareTheShadowPass) {
    EngineProgramSet& set = MakeSet();
    auto first = std::make_shared<SolidMaterial>();
    auto second = std::make_shared<SolidMaterial>();
    auto drawable = std::make_shared<Drawable>();
    ASSERT_TRUE(drawable->material.Connect(second));
    EXPECT_EQ(first->GetMaterial()->GetPass(PassKind::Shadow), set.shadowPass);
    auto material = std::dynamic_pointer_cast<Material>(drawable->material.GetNode());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetPass(PassKind::Shadow), set.shadowPass);
    EXPECT_NE(material->GetPass(PassKind::Solid), set.shadowPass);
}

// A flat scene below the bloom threshold has a black bloom: the output shows
// the scene colour itself, whether or not depth of field runs (a flat scene
// stays flat under any blur).
TEST_F(EngineProgramSetTest, FlatSceneComesOutUnchanged) {
    EngineProgramSet& set = MakeSet();
    constexpr int Size = 32;
    RenderTargets rt(Vec2(Size, Size), false);
    struct Case {
        int rgb;
        float dof;
    } cases[] = {{0x808080, 0.0f}, {0x336699, 0.0f}, {0xC0A040, 0.0f}, {0x808080, 1.0f}, {0x000000, 0.0f}};
    for (const Case& c : cases) {
        GlobalShaderParameters g;
        rt.BindMainTarget(g);
        TheDevice->Clear(true, true, c.rgb);
        g.gProjection = Matrix::Perspective(1.0f, 100.0f, 0.1f, 1.0f);
        g.gPPDofEnabled = c.dof;
        g.gPPDofFocusDistance = 5.0f;
        g.gPPDofBlur = 200.0f;
        g.gPPDofScale = 3.0f;
        set.PostProcess(rt, g);
        std::vector<uint32_t> output = ReadOutput(Size, Size);
        size_t wrong = 0;
        for (uint32_t pixel : output) {
            wrong += std::abs(Red(pixel) - (c.rgb >> 16)) > 1 ||
                             std::abs(Green(pixel) - ((c.rgb >> 8) & 0xFF)) > 1 ||
                             std::abs(Blue(pixel) - (c.rgb & 0xFF)) > 1
                         ? 1
                         : 0;
        }
        EXPECT_EQ(wrong, 0u) << std::hex << c.rgb << " dof " << c.dof << ": first pixel " << output[0];
    }
}

// A small spot far brighter than the threshold blooms: its light reaches the
// pixels around it, evenly on every side, fading with distance; a scene
// without the spot stays black.
TEST_F(EngineProgramSetTest, BrightSpotSpreadsIntoItsNeighbours) {
    EngineProgramSet& set = MakeSet();
    constexpr int Size = 32;
    RenderTargets rt(Vec2(Size, Size), false);
    auto spot = Square(0.0f, 0.0f, 2.0f / Size); // pixels 15 and 16 on both axes
    auto pass = TintPass(Vec3(4.0f, 4.0f, 4.0f));
    for (bool withSpot : {false, true}) {
        GlobalShaderParameters g;
        rt.BindMainTarget(g);
        TheDevice->Clear(true, true, 0x000000);
        if (withSpot) {
            Draw(*pass, spot, g);
        }
        set.PostProcess(rt, g);
        std::vector<uint32_t> out = ReadOutput(Size, Size);
        auto red = [&](int x, int y) {
            return Red(out[static_cast<size_t>(y * Size + x)]);
        };
        if (!withSpot) {
            EXPECT_EQ(Covered(out), 0);
            continue;
        }
        EXPECT_EQ(red(15, 15), 255);
        EXPECT_EQ(red(16, 16), 255);
        // Three pixels out from the spot, on each side.
        const int neighbours[4] = {red(12, 15), red(19, 15), red(15, 12), red(15, 19)};
        for (int value : neighbours) {
            EXPECT_GT(value, 8);
            EXPECT_LT(value, 200);
            EXPECT_NEAR(value, neighbours[0], 1);
        }
        EXPECT_GT(red(13, 15), red(12, 15));
        EXPECT_GT(red(12, 15), red(10, 15));
        EXPECT_EQ(red(0, 0), 0);
        EXPECT_EQ(red(31, 31), 0);
    }
}

// The blur halves the image until it is 256 wide or less and blurs it in the
// lower-left corner of the ping-pong texture; the rest stays black. A flat
// white scene keeps a flat bright part right up to the corner's edges.
TEST_F(EngineProgramSetTest, BlurWorksInTheHalvedCorner) {
    EngineProgramSet& set = MakeSet();
    struct Case {
        int width;
        int blurredWidth;
    } cases[] = {{1920, 240}, {1000, 250}, {600, 150}, {513, 128}, {257, 128}, {256, 256}, {100, 100}};
    constexpr int Height = 16;
    for (const Case& c : cases) {
        RenderTargets rt(Vec2(static_cast<float>(c.width), Height), false);
        GlobalShaderParameters g;
        rt.BindMainTarget(g);
        TheDevice->Clear(true, true, 0xFFFFFF);
        TheDevice->BlitFrameBuffer(rt.MainFrameBuffer(), rt.CurrentPingPongFrameBuffer(), 0, 0, c.width,
                                   Height, 0, 0, c.width, Height);
        rt.SwapPingPong();
        set.Blur(rt, g);

        const float relative = static_cast<float>(c.blurredWidth) / static_cast<float>(c.width);
        EXPECT_FLOAT_EQ(g.gPPGaussRelativeSize.x, relative) << c.width;
        const int halvings = BlurHalvings(c.width);
        const int blurredHeight = Height >> halvings;
        EXPECT_FLOAT_EQ(g.gPPGaussRelativeSize.y, static_cast<float>(blurredHeight) / Height) << c.width;
        EXPECT_FLOAT_EQ(g.gPPGaussPixelSize.x, 1.0f / static_cast<float>(c.width)) << c.width;
        EXPECT_FLOAT_EQ(g.gPPGaussPixelSize.y, 1.0f / Height) << c.width;

        // White has luminance 1; the bright part above the 0.8 threshold is 0.2.
        std::vector<float> blurred = ReadFloats(rt.OtherPingPongTexture());
        size_t wrongInside = 0;
        size_t wrongOutside = 0;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const float red = blurred[static_cast<size_t>((y * c.width + x) * 4)];
                if (x < c.blurredWidth && y < blurredHeight) {
                    wrongInside += std::abs(red - 0.2f) > 0.002f ? 1 : 0;
                } else {
                    wrongOutside += red != 0.0f ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(wrongInside, 0u) << c.width;
        EXPECT_EQ(wrongOutside, 0u) << c.width;
    }
}

// Depth of field keeps the columns at the focus distance exactly as they
// are and blurs the columns far behind it into an even grey; the sharp
// columns do not bleed into the blurred ones.
TEST_F(EngineProgramSetTest, DepthOfFieldBlursOnlyWhatIsOutOfFocus) {
    EngineProgramSet& set = MakeSet();
    constexpr int Size = 48;
    RenderTargets rt(Vec2(Size, Size), false);
    const Matrix projection = Matrix::Perspective(1.0f, 100.0f, 0.1f, 1.0f);
    // Normalised device depth of a point at distance d in front of the camera.
    auto depthAt = [&](float d) {
        return -projection.m[10] + projection.m[11] / d;
    };
    auto pass = std::make_shared<Pass>();
    pass->faceMode.DefaultNode()->SetValue(0.5f);
    pass->vertexShader.Connect(Stub(PlainVertex));
    pass->fragmentShader.Connect(Stub(StripesFragment));

    GlobalShaderParameters g;
    rt.BindMainTarget(g);
    TheDevice->Clear(true, true, 0x000000);
    // Left half at the focus distance, right half far behind it; both from
    // row 12 to row 35.
    g.gTransformation = Matrix::Translation(Vec3(0.0f, 0.0f, depthAt(5.0f)));
    Draw(*pass, Square(-0.5f, 0.0f, 0.5f), g);
    g.gTransformation = Matrix::Translation(Vec3(0.0f, 0.0f, depthAt(60.0f)));
    Draw(*pass, Square(0.5f, 0.0f, 0.5f), g);

    PostProcessInFocusAt5(set, rt, g, projection);
    std::vector<uint32_t> out = ReadOutput(Size, Size);
    auto red = [&](int x, int y) {
        return Red(out[static_cast<size_t>(y * Size + x)]);
    };
    for (int y : {16, 24, 31}) {
        for (int x = 0; x < 24; ++x) {
            EXPECT_EQ(red(x, y), x % 2 ? 153 : 0) << x << ", " << y;
        }
    }
    // The sharp stripes are 0 and 153; blurred, they mix into about their
    // mean. Only columns a whole blur radius (6) away from the sharp half and
    // from the image's edge (whose pixels repeat into the taps), in a row as
    // far from the black above and below.
    for (int x = 30; x < Size - 6; ++x) {
        EXPECT_NEAR(red(x, 24), 77, 12) << x;
        EXPECT_NEAR(red(x, 24), red(x - 1, 24), 12) << x;
    }
}

// A sharp grey square in front of a blurred black background: the
// background's taps that land on the square are in front of them and reach
// no farther than the square's own blur (none), so the background keeps its
// black right up to the square's edge and the square keeps its grey.
TEST_F(EngineProgramSetTest, DepthOfFieldKeepsASharpThingInFrontOutOfTheBlurBehindIt) {
    EngineProgramSet& set = MakeSet();
    constexpr int Size = 48;
    RenderTargets rt(Vec2(Size, Size), false);
    const Matrix projection = Matrix::Perspective(1.0f, 100.0f, 0.1f, 1.0f);
    auto pass = std::make_shared<Pass>();
    pass->faceMode.DefaultNode()->SetValue(0.5f);
    pass->vertexShader.Connect(Stub(PlainVertex));
    pass->fragmentShader.Connect(Stub(":name \"grey\"\n:output vec4 GBufferTargetA\n"
                                      "SHADER {\n  GBufferTargetA = vec4(vec3(0.6), 1.0);\n}\n"));

    GlobalShaderParameters g;
    rt.BindMainTarget(g);
    // The background is the cleared depth: the far plane, 100 away.
    TheDevice->Clear(true, true, 0x000000);
    // Columns and rows 12 to 35, at the focus distance.
    g.gTransformation = Matrix::Translation(Vec3(0.0f, 0.0f, -projection.m[10] + projection.m[11] / 5.0f));
    Draw(*pass, Square(0.0f, 0.0f, 0.5f), g);

    PostProcessInFocusAt5(set, rt, g, projection);
    std::vector<uint32_t> out = ReadOutput(Size, Size);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const bool square = x >= 12 && x < 36 && y >= 12 && y < 36;
            EXPECT_EQ(Red(out[static_cast<size_t>(y * Size + x)]), square ? 153 : 0) << x << ", " << y;
        }
    }
}

// With depth of field asked for but a depth-of-field pass that does not
// compile, nothing crashes: nothing is resolved into the ping-pong targets
// (the blur swaps them twice, leaving the index as it was) and the blend
// still draws.
TEST_F(EngineProgramSetTest, DepthOfFieldWithoutProgramSkipsOnlyThatStep) {
    EngineProgramSet& set = MakeSet();
    RenderTargets rt(Vec2(32.0f, 32.0f), false);
    LogCapture capture;
    set.depthOfFieldPass->fragmentShader.Connect(Stub(":name \"broken\"\nSHADER {\n  not glsl;\n}\n"));
    GlobalShaderParameters g;
    rt.BindMainTarget(g);
    TheDevice->Clear(true, true, 0x808080);
    g.gPPDofEnabled = 1.0f;
    const int index = rt.PingPongIndex();
    set.PostProcess(rt, g);
    EXPECT_FALSE(set.depthOfFieldPass->HasProgram());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Missing shader compilation result."));
    EXPECT_EQ(rt.PingPongIndex(), index);
    EXPECT_EQ(g.gGBufferSourceA, rt.DofColor()) << "the blend reads the depth-of-field target";

    // Without depth of field the resolving blit swaps once more.
    g.gPPDofEnabled = 0.0f;
    set.PostProcess(rt, g);
    EXPECT_EQ(rt.PingPongIndex(), 1 - index);
}

// The blend averages every sample of the multisampled scene, whatever sample
// count the last bind left in the record: the shadow target's 1, or none at
// all. A triangle's slanted edge gives pixels between its colour and black.
TEST_F(EngineProgramSetTest, BlendResolvesAllSamplesWhateverTheLastBind) {
    EngineProgramSet& set = MakeSet();
    constexpr int Size = 32;
    RenderTargets rt(Vec2(Size, Size), false);
    auto pass = TintPass(Vec3(0.6f, 0.6f, 0.6f));
    auto square = Square(0.0f, 0.0f, 0.6f);
    enum class Last { Main, Shadow, None };
    std::vector<std::vector<uint32_t>> outputs;
    for (Last last : {Last::Main, Last::Shadow, Last::None}) {
        GlobalShaderParameters g;
        rt.BindMainTarget(g);
        TheDevice->Clear(true, true, 0x000000);
        g.gTransformation = Matrix::RotationAxis(0.3f, Vec3(0.0f, 0.0f, 1.0f));
        Draw(*pass, square, g);
        if (last == Last::Shadow) {
            GlobalShaderParameters shadow;
            rt.BindShadowTarget(shadow);
            g.gGBufferSampleCount = shadow.gGBufferSampleCount;
        } else if (last == Last::None) {
            g.gGBufferSampleCount = 0.0f;
        }
        set.PostProcess(rt, g);
        outputs.push_back(ReadOutput(Size, Size));
    }
    int between = 0;
    for (uint32_t pixel : outputs[0]) {
        between += Red(pixel) > 10 && Red(pixel) < 143 ? 1 : 0;
    }
    EXPECT_GT(between, 20) << "edge pixels mix the square and the black around it";
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
}

} // namespace
