// The fluid simulation on llvmpipe: the step's sequence of passes, targets and
// parameters (checked with marker stubs that stamp each target), the pass
// hooks, and the engine's own fluid stubs moving dye with the flow.
#include "render/FluidNode.h"

#include "RenderFixture.h"

#include "document/LoadDocument.h"
#include "gfx/Texture.h"
#include "graph/Document.h"
#include "graph/Graph.h"
#include "graph/NodeRegistry.h"
#include "render/EngineProgramSet.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Marker stubs: each pass stamps its target with its own number in red and
// one of the step's parameters in the other channels, so a read-back shows
// which pass drew where and with which record. The pressure marker adds 1 to
// what it reads, so the relaxation count shows; the advection marker adds to
// what gFluidColor holds, so the two advections show which texture they read.
std::string Marker(const char* name, const char* globals, const char* value) {
    return std::string(":name \"") + name + "\"\n" + globals + ":output vec4 GBufferTargetA\nSHADER {\n" +
           "  GBufferTargetA = " + value + ";\n}\n";
}

// The curl and advection markers scale gRenderTargetSizeRecip by the sizes of
// the fluid they are for: 1 when the step passed the texel size of the
// velocity (curl) and the dye (dye advection).
void InstallMarkerStubs(int velocitySize, int colorSize) {
    ShaderLibrary& library = *TheShaderLibrary;
    const std::string velocityScale = std::to_string(velocitySize) + ".0";
    const std::string colorScale = std::to_string(colorSize) + ".0";
    library.Set("fluid/curl-fragment",
                Marker("mark-curl",
                       ":global float gFluidDeltaTime\n:global float gFluidCurlAmount\n"
                       ":global vec2 gRenderTargetSizeRecip\n",
                       ("vec4(1.0, gFluidDeltaTime, gFluidCurlAmount, gRenderTargetSizeRecip.x * " +
                        velocityScale + ")")
                           .c_str()));
    library.Set("fluid/vorticity-fragment", Marker("mark-vorticity", ":global float gFluidForceDamp\n",
                                                   "vec4(2.0, gFluidForceDamp * 10000.0, 0.0, 1.0)"));
    library.Set("fluid/divergence-fragment", Marker("mark-divergence", "", "vec4(3.0, 0.0, 0.0, 1.0)"));
    library.Set("fluid/fadeout-fragment", Marker("mark-fadeout", ":global float gFluidPressureFade\n",
                                                 "vec4(4.0, gFluidPressureFade, 0.0, 1.0)"));
    library.Set("fluid/pressure-fragment",
                Marker("mark-pressure", ":global sampler2D gFluidPressure\n",
                       "texelFetch(gFluidPressure, ivec2(gl_FragCoord.xy), 0) + vec4(1.0, 0.0, 0.0, 0.0)"));
    library.Set("fluid/gradientSubtract-fragment", Marker("mark-gradient", "", "vec4(6.0, 0.0, 0.0, 1.0)"));
    library.Set("fluid/advection-fragment",
                Marker("mark-advection",
                       ":global sampler2D gFluidColor\n:global float gFluidDissipation\n"
                       ":global float gFluidDeltaTime\n:global vec2 gRenderTargetSizeRecip\n",
                       ("texture(gFluidColor, vec2(0.5)) + vec4(100.0, gFluidDissipation, "
                        "gRenderTargetSizeRecip.x * " +
                        colorScale + ", gFluidDeltaTime)")
                           .c_str()));
}

// One texture read back as floats, rows from y = 0 up.
struct Texels {
    int size = 0;
    std::vector<float> rgba;

    const float* At(int x, int y) const { return &rgba[static_cast<size_t>((y * size + x) * 4)]; }
    bool AllFinite() const {
        return std::all_of(rgba.begin(), rgba.end(), [](float v) { return std::isfinite(v); });
    }
    // Whether every texel holds the four values (within tolerance).
    bool Uniform(const std::array<float, 4>& expected, float tolerance, std::string& why) const {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                for (int c = 0; c < 4; ++c) {
                    if (!(std::fabs(At(x, y)[c] - expected[c]) <= tolerance)) {
                        why = "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                              std::to_string(c) + " is " + std::to_string(At(x, y)[c]) + ", not " +
                              std::to_string(expected[c]);
                        return false;
                    }
                }
            }
        }
        return true;
    }
};

Texels Read(const std::shared_ptr<Texture>& texture) {
    Texels texels;
    texels.size = texture->width;
    texels.rgba.resize(static_cast<size_t>(texture->width) * texture->height * 4);
    glFinish();
    glGetTextureImage(texture->handle, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(texels.rgba.size() * 4),
                      texels.rgba.data());
    return texels;
}

// Dye-weighted mean position of one channel, in texture widths, and the sum.
struct Centroid {
    double x = 0.0;
    double y = 0.0;
    double mass = 0.0;
};

Centroid CentroidOf(const Texels& texels, int channel) {
    Centroid c;
    for (int y = 0; y < texels.size; ++y) {
        for (int x = 0; x < texels.size; ++x) {
            const double v = texels.At(x, y)[channel];
            c.mass += v;
            c.x += v * (x + 0.5);
            c.y += v * (y + 0.5);
        }
    }
    if (c.mass > 0.0) {
        c.x /= c.mass * texels.size;
        c.y /= c.mass * texels.size;
    }
    return c;
}

// Root mean square of the divergence of a velocity texture, with the walls
// the divergence stub assumes (the velocity across an edge mirrored).
double RmsDivergence(const Texels& velocity) {
    const int n = velocity.size;
    auto component = [&](int x, int y, int c) -> double {
        return velocity.At(x, y)[c];
    };
    double sum = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double left = x > 0 ? component(x - 1, y, 0) : -component(x, y, 0);
            const double right = x < n - 1 ? component(x + 1, y, 0) : -component(x, y, 0);
            const double below = y > 0 ? component(x, y - 1, 1) : -component(x, y, 1);
            const double above = y < n - 1 ? component(x, y + 1, 1) : -component(x, y, 1);
            const double divergence = 0.5 * (right - left + above - below) * n;
            sum += divergence * divergence;
        }
    }
    return std::sqrt(sum / (static_cast<double>(n) * n));
}

// The dye, box-filtered down to 256 x 256 and gamma-encoded, as a PPM file.
void WritePicture(const Texels& dye, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return;
    }
    constexpr int Size = 256;
    const int step = dye.size / Size;
    std::fprintf(file, "P6 %d %d 255\n", Size, Size);
    for (int y = Size - 1; y >= 0; --y) {
        for (int x = 0; x < Size; ++x) {
            unsigned char rgb[3];
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (int j = 0; j < step; ++j) {
                    for (int i = 0; i < step; ++i) {
                        sum += dye.At(x * step + i, y * step + j)[c];
                    }
                }
                const float v = std::clamp(sum / static_cast<float>(step * step), 0.0f, 1.0f);
                rgb[c] = static_cast<unsigned char>(std::lround(std::pow(v, 1.0f / 2.2f) * 255.0f));
            }
            std::fwrite(rgb, 1, 3, file);
        }
    }
    std::fclose(file);
}

// A Gaussian splat of value (dye, or velocity in x and y) with the weight as
// alpha, drawn over the whole target with additive blending. Positions are
// in clip space: the fluid's square is -1 to 1.
constexpr const char* SplatVertex = ":name \"splat-vertex\"\n"
                                    ":output vec2 vSplat\n"
                                    "SHADER {\n"
                                    "  vSplat = aPosition.xy;\n"
                                    "  gl_Position = vec4(aPosition, 1.0);\n"
                                    "}\n";
constexpr const char* SplatFragment = ":name \"splat\"\n"
                                      ":param vec2 centre\n"
                                      ":param float radius\n"
                                      ":param vec3 value\n"
                                      ":input vec2 vSplat\n"
                                      ":output vec4 GBufferTargetA\n"
                                      "SHADER {\n"
                                      "  vec2 d = (vSplat - centre) / radius;\n"
                                      "  float w = exp(-dot(d, d));\n"
                                      "  GBufferTargetA = vec4(value * w, w);\n"
                                      "}\n";

class FluidNodeTest : public RenderTest {
protected:
    // Where the step's sequence, parameters, targets and limits are what is
    // tested, the fluid is small; the production sizes and limit are tested
    // once each.
    static constexpr int SmallVelocity = 16;
    static constexpr int SmallColor = 32;
    static constexpr float SmallLimit = 8.0f;

    void TearDown() override {
        ForgetSplats();
        fluid.reset();
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }

    // The engine program set from the test library, and a fluid of the
    // sizes and relaxation limit.
    void MakeSetAndFluid(int velocitySize = FluidNode::VelocitySize, int colorSize = FluidNode::ColorSize,
                         float maxIterations = FluidNode::MaxIterations) {
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        ASSERT_TRUE(TheEngineProgramSet->IsComplete());
        fluid = std::make_shared<FluidNode>(velocitySize, colorSize, maxIterations);
        ASSERT_NE(fluid->GetTexture(FluidNode::Color), nullptr);
    }

    Texels ReadTexture(int index) const { return Read(fluid->GetTexture(index)); }

    // Draws `value` over the square of half-size h around (cx, cy) of the
    // fluid's colour or velocity texture through a pass's target hook.
    void Inject(bool velocity, const Vec3& value, float cx, float cy, float h) {
        std::shared_ptr<Pass> pass = TintPass(value);
        pass->blending.DefaultNode()->SetValue(1.0f);
        (velocity ? pass->fluidVelocityTarget : pass->fluidColorTarget).Connect(fluid);
        GlobalShaderParameters g;
        pass->Apply(&g);
        ASSERT_TRUE(pass->HasProgram());
        Square(cx, cy, h)->GetMesh()->Render(1, PrimitiveType::Triangles);
    }

    // Adds a Gaussian splat (see SplatFragment) to the dye or the velocity.
    // One pass per target, made once: later splats only change its values.
    void Splat(bool velocity, float cx, float cy, float radius, const Vec3& value) {
        SplatPass& splat = splats[velocity ? 1 : 0];
        if (!splat.pass) {
            splat.pass = std::make_shared<Pass>();
            splat.pass->faceMode.DefaultNode()->SetValue(0.5f);
            splat.pass->blending.DefaultNode()->SetValue(0.5f);
            auto fragment = Stub(SplatFragment);
            fragment->GetParamSlot("centre")->Connect(splat.centre);
            fragment->GetParamSlot("radius")->Connect(splat.radius);
            fragment->GetParamSlot("value")->Connect(splat.value);
            splat.pass->vertexShader.Connect(Stub(SplatVertex));
            splat.pass->fragmentShader.Connect(fragment);
            (velocity ? splat.pass->fluidVelocityTarget : splat.pass->fluidColorTarget).Connect(fluid);
            splat.quad = Square(0.0f, 0.0f, 1.0f);
        }
        splat.centre->SetValue(Vec2(cx, cy));
        splat.radius->SetValue(radius);
        splat.value->SetValue(value);
        GlobalShaderParameters g;
        splat.pass->Apply(&g);
        ASSERT_TRUE(splat.pass->HasProgram());
        splat.quad->GetMesh()->Render(1, PrimitiveType::Triangles);
    }

    // The splat passes draw into the fluid they were first used with.
    void ForgetSplats() {
        for (SplatPass& splat : splats) {
            splat = SplatPass();
        }
    }

    void SetSlots(float curl, float fade, float velocityDissipation, float colorDissipation,
                  float iterations) {
        fluid->curlAmount.DefaultNode()->SetValue(curl);
        fluid->pressureFade.DefaultNode()->SetValue(fade);
        fluid->velocityDissipation.DefaultNode()->SetValue(velocityDissipation);
        fluid->colorDissipation.DefaultNode()->SetValue(colorDissipation);
        fluid->iterations.DefaultNode()->SetValue(iterations);
    }

    static void ExpectNoWarnings(const LogCapture& capture) {
        for (const auto& line : capture.Lines()) {
            EXPECT_LT(line.level, LogLevel::Warning) << line.text;
        }
    }

    std::shared_ptr<FluidNode> fluid;

private:
    struct SplatPass {
        std::shared_ptr<Pass> pass;
        std::shared_ptr<StaticValueNode<Vec2>> centre = Value(Vec2(0.0f, 0.0f));
        std::shared_ptr<StaticValueNode<float>> radius = Value(1.0f);
        std::shared_ptr<StaticValueNode<Vec3>> value = Value(Vec3(0.0f, 0.0f, 0.0f));
        std::shared_ptr<StaticMeshNode> quad;
    };
    SplatPass splats[2];
};

TEST_F(FluidNodeTest, RegisteredWithItsSlotsAndStartsAtRest) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName("Fluid");
    ASSERT_NE(nodeClass, nullptr);
    std::shared_ptr<Node> node = nodeClass->Create();
    auto created = std::dynamic_pointer_cast<FluidNode>(node);
    ASSERT_NE(created, nullptr);

    const std::vector<std::string> names = {"Curl", "Pressure Fade", "Velocity Dissipation",
                                            "Color Dissipation", "Iterations"};
    const std::vector<float> defaults = {30.0f, 0.8f, 0.5f, 0.5f, 0.0f};
    ASSERT_EQ(node->GetInputs().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        auto* slot = dynamic_cast<ValueSlot<float>*>(node->GetInputs()[i]);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->GetName(), names[i]);
        EXPECT_FLOAT_EQ(slot->GetValue(), defaults[i]) << names[i];
    }
    EXPECT_EQ(node->GetTraversed().size(), names.size());

    // Every texture starts at zero, alpha included.
    for (int i = 0; i < FluidNode::TextureCount; ++i) {
        const std::shared_ptr<Texture>& texture = created->GetTexture(i);
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(texture->width, i <= FluidNode::Color2 ? 1024 : 512) << i;
        EXPECT_EQ(texture->format, TextureFormat::RGBA16F) << i;
        std::string why;
        EXPECT_TRUE(Read(texture).Uniform({0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, why)) << i << ": " << why;
    }
}

// Fluids of one document share its budget with its generated meshes: the
// one that would go over gets no textures (one Error naming it by its id),
// never steps, and a pass drawing into it draws nothing; the one before it
// is whole.
TEST_F(FluidNodeTest, AFluidOverItsDocumentsBudgetHasNoTextures) {
    EXPECT_EQ(FluidNode::TextureBytes(), uint64_t(30) << 20);
    const std::string text = R"({"nodes": [
      {"node": "Fluid", "id": 7, "name": "Kept"},
      {"node": "Fluid", "id": 8, "name": "Refused"},
      {"node": "Graph", "id": 9, "slots": {"nodes": {"connect": [7, 8]}}},
      {"node": "Document", "id": 10, "slots": {"graphs": {"connect": [9]}}}]})";
    LogCapture capture;
    std::shared_ptr<Document> document =
        LoadDocument(text, PayloadBudget::DefaultLimit, FluidNode::TextureBytes() * 3 / 2);
    ASSERT_NE(document, nullptr);
    const auto& nodes =
        static_cast<Graph&>(*document->graphs.GetConnections().front()).nodes.GetConnections();
    auto kept = std::dynamic_pointer_cast<FluidNode>(nodes[0]);
    auto refused = std::dynamic_pointer_cast<FluidNode>(nodes[1]);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(kept->HasTextures());
    EXPECT_FALSE(refused->HasTextures());
    for (int i = 0; i < FluidNode::TextureCount; ++i) {
        EXPECT_NE(kept->GetTexture(i), nullptr) << i;
        EXPECT_EQ(refused->GetTexture(i), nullptr) << i;
        EXPECT_EQ(refused->GetFrameBuffer(i), 0) << i;
    }
    ASSERT_EQ(capture.Count("its textures would take"), 1u);
    EXPECT_TRUE(
        capture.Contains(LogLevel::Error, "Node 8 (\"Fluid\"): its textures would take 31457280 bytes"));

    // Neither its step nor a pass that draws into it touches any target.
    TheEngineProgramSet = std::make_unique<EngineProgramSet>();
    target->Begin(0x000000);
    refused->Simulate(0.1f);
    std::shared_ptr<Pass> pass = TintPass(Vec3(1.0f, 1.0f, 1.0f));
    pass->fluidColorTarget.Connect(refused);
    GlobalShaderParameters g;
    EXPECT_FALSE(pass->Apply(&g));
    EXPECT_TRUE(pass->HasProgram());
    EXPECT_EQ(Covered(target->Read()), 0);
    pass->fluidColorTarget.Disconnect(refused);
    pass->fluidColorTarget.Connect(kept);
    EXPECT_TRUE(pass->Apply(&g));
}

// dt 0 still runs all seven passes into their own targets with the step's
// record; afterwards PublishTextures hands out the new velocity and dye.
TEST_F(FluidNodeTest, AStepOfZeroBeatsRunsEveryPassIntoItsTarget) {
    InstallMarkerStubs(SmallVelocity, SmallColor);
    MakeSetAndFluid(SmallVelocity, SmallColor);
    SetSlots(12.0f, 0.25f, 0.25f, 0.75f, 1.0f);
    LogCapture capture;
    fluid->Simulate(0.0f);
    ExpectNoWarnings(capture);

    struct Case {
        int texture;
        std::array<float, 4> value;
    } cases[] = {
        // curl: pass 1, dt, "Curl", gRenderTargetSizeRecip one velocity texel
        {FluidNode::Curl, {1.0f, 0.0f, 12.0f, 1.0f}},
        // vorticity: gFluidForceDamp 0.0001
        {FluidNode::Velocity2, {2.0f, 1.0f, 0.0f, 1.0f}},
        {FluidNode::Divergence, {3.0f, 0.0f, 0.0f, 1.0f}},
        // fadeout 4 with "Pressure Fade", one relaxation adds 1, copied back
        {FluidNode::Pressure2, {5.0f, 0.25f, 0.0f, 1.0f}},
        {FluidNode::Pressure, {5.0f, 0.25f, 0.0f, 1.0f}},
        {FluidNode::Velocity3, {6.0f, 0.0f, 0.0f, 1.0f}},
        // velocity advection: reads velocity3, "Velocity Dissipation", the
        // velocity's texel (half the dye's)
        {FluidNode::Velocity1, {106.0f, 0.25f, 2.0f, 1.0f}},
        // dye advection: reads the dye (still zero), "Color Dissipation", the dye's texel
        {FluidNode::Color2, {100.0f, 0.75f, 1.0f, 0.0f}},
        {FluidNode::Color, {100.0f, 0.75f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_TRUE(ReadTexture(c.texture).Uniform(c.value, 0.002f, why))
            << "texture " << c.texture << ": " << why;
    }

    GlobalShaderParameters g;
    fluid->PublishTextures(g);
    EXPECT_EQ(g.gFluidVelocity1, fluid->GetTexture(FluidNode::Velocity1));
    EXPECT_EQ(g.gFluidVelocity2, fluid->GetTexture(FluidNode::Velocity2));
    EXPECT_EQ(g.gFluidVelocity3, fluid->GetTexture(FluidNode::Velocity3));
    EXPECT_EQ(g.gFluidColor, fluid->GetTexture(FluidNode::Color));
    EXPECT_EQ(g.gFluidCurl, fluid->GetTexture(FluidNode::Curl));
    EXPECT_EQ(g.gFluidDivergence, fluid->GetTexture(FluidNode::Divergence));
    EXPECT_EQ(g.gFluidPressure, fluid->GetTexture(FluidNode::Pressure));
    EXPECT_NEAR(Read(g.gFluidVelocity1).At(7, 9)[0], 106.0f, 0.01f);
    EXPECT_NEAR(Read(g.gFluidColor).At(SmallColor * 2 / 3, SmallColor * 7 / 8)[0], 100.0f, 0.01f);

    // The next step's time reaches the passes, and its dye advection reads
    // the dye the first step left.
    fluid->Simulate(0.0625f);
    EXPECT_NEAR(ReadTexture(FluidNode::Curl).At(0, 0)[1], 0.0625f, 1e-4f);
    const Texels dye = ReadTexture(FluidNode::Color);
    EXPECT_NEAR(dye.At(SmallColor - 1, SmallColor - 1)[0], 200.0f, 0.01f);
    EXPECT_NEAR(dye.At(SmallColor - 1, SmallColor - 1)[3], 0.0625f, 1e-4f);
}

// Each relaxation copies pressure2 into pressure and draws once; one more
// copy follows. The marker fade writes 4 and each relaxation adds 1. More
// than the limit run the limit, with one Warning per value: on a small fluid
// with a small limit, then once with the production limit.
TEST_F(FluidNodeTest, IterationsCountRelaxationDrawsAndCopies) {
    struct Limit {
        float maxIterations;
        const char* warning;
    };
    for (const Limit& limit : {Limit{SmallLimit, "\"Iterations\" 1e+09 is more than 8"},
                               Limit{FluidNode::MaxIterations, "\"Iterations\" 1e+09 is more than 1000"}}) {
        SCOPED_TRACE("limit " + std::to_string(limit.maxIterations));
        InstallMarkerStubs(SmallVelocity, SmallColor);
        MakeSetAndFluid(SmallVelocity, SmallColor, limit.maxIterations);
        struct Case {
            float iterations;
            float pressure;
            bool warned;
        } cases[] = {
            {0.0f, 4.0f, false}, {-2.0f, 4.0f, false}, {std::numeric_limits<float>::quiet_NaN(), 4.0f, false},
            {1.0f, 5.0f, false}, {3.7f, 7.0f, false},  {1e9f, 4.0f + limit.maxIterations, true},
        };
        for (const Case& c : cases) {
            fluid->iterations.DefaultNode()->SetValue(c.iterations);
            LogCapture capture;
            fluid->Simulate(0.05f);
            EXPECT_NEAR(ReadTexture(FluidNode::Pressure).At(SmallVelocity / 3, SmallVelocity * 2 / 3)[0],
                        c.pressure, 0.01f)
                << c.iterations;
            EXPECT_NEAR(ReadTexture(FluidNode::Pressure2).At(SmallVelocity - 1, 0)[0], c.pressure, 0.01f)
                << c.iterations;
            EXPECT_EQ(capture.Contains(LogLevel::Warning, limit.warning), c.warned);
        }
        // Reported once per value, not at every step.
        LogCapture capture;
        fluid->Simulate(0.05f);
        EXPECT_TRUE(capture.Lines().empty());
    }
}

// A pass naming the fluid as its target binds the whole texture: a
// full-screen square covers every texel.
TEST_F(FluidNodeTest, TargetHooksBindTheWholeTexture) {
    MakeSetAndFluid(SmallVelocity, SmallColor);
    struct Case {
        bool velocity;
        int texture;
        int size;
    } cases[] = {
        {false, FluidNode::Color, SmallColor},
        {true, FluidNode::Velocity1, SmallVelocity},
    };
    for (const Case& c : cases) {
        target->Begin(0x000000); // a 32 x 32 viewport before the hook
        Inject(c.velocity, Vec3(0.5f, 0.25f, 2.0f), 0.0f, 0.0f, 1.0f);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.size);
        EXPECT_EQ(viewport[3], c.size);
        EXPECT_EQ(fluid->GetTexture(c.texture)->width, c.size);
        EXPECT_EQ(fluid->TextureSize(c.texture), c.size);
        std::string why;
        EXPECT_TRUE(ReadTexture(c.texture).Uniform({0.5f, 0.25f, 2.0f, 1.0f}, 0.0f, why)) << why;
    }
    // The source hook hands the textures to the pass's record.
    auto pass = TintPass(Vec3(1.0f, 1.0f, 1.0f));
    pass->fluidSource.Connect(fluid);
    GlobalShaderParameters g;
    target->Begin(0x000000);
    pass->Apply(&g);
    EXPECT_EQ(g.gFluidColor, fluid->GetTexture(FluidNode::Color));
    EXPECT_EQ(g.gFluidPressure, fluid->GetTexture(FluidNode::Pressure));
}

// With the engine's stubs, a step that takes no time (0, negative or NaN
// beats) moves and fades nothing; without relaxation it leaves the state as it was.
TEST_F(FluidNodeTest, AStepWithoutTimeLeavesTheFluidAsItWas) {
    MakeSetAndFluid(SmallVelocity, SmallColor);
    Inject(true, Vec3(0.4f, -0.3f, 0.0f), -0.2f, 0.1f, 0.3f);
    Inject(false, Vec3(1.0f, 0.5f, 0.25f), 0.1f, 0.0f, 0.2f);
    const Texels velocity = ReadTexture(FluidNode::Velocity1);
    const Texels dye = ReadTexture(FluidNode::Color);
    LogCapture capture;
    for (float dt : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        fluid->Simulate(dt);
        const Texels after = ReadTexture(FluidNode::Velocity1);
        for (size_t i = 0; i < after.rgba.size(); i += 4) {
            // Only x and y carry velocity.
            ASSERT_EQ(after.rgba[i], velocity.rgba[i]) << dt << " at " << i / 4;
            ASSERT_EQ(after.rgba[i + 1], velocity.rgba[i + 1]) << dt << " at " << i / 4;
        }
        EXPECT_EQ(ReadTexture(FluidNode::Color).rgba, dye.rgba) << dt;
        for (int i = 0; i < FluidNode::TextureCount; ++i) {
            EXPECT_TRUE(ReadTexture(i).AllFinite()) << "texture " << i << " after dt " << dt;
        }
    }
    ExpectNoWarnings(capture);
}

// Dye inside a band of injected velocity travels with it: over one beat at
// 0.5 texture widths per beat, halving per beat, about 0.36 widths.
TEST_F(FluidNodeTest, DyeMovesWithTheInjectedVelocity) {
    MakeSetAndFluid();
    struct Case {
        Vec3 velocity;
    } cases[] = {{Vec3(0.5f, 0.0f, 0.0f)}, {Vec3(0.0f, -0.5f, 0.0f)}};
    for (const Case& c : cases) {
        fluid = std::make_shared<FluidNode>();
        SetSlots(30.0f, 0.8f, 0.5f, 0.5f, 20.0f);
        // A wide band of flow through the middle, dye in its upstream half.
        Inject(true, c.velocity, 0.0f, 0.0f, 0.6f);
        Inject(false, Vec3(1.0f, 0.0f, 0.0f), -c.velocity.x * 0.6f, -c.velocity.y * 0.6f, 0.15f);
        const Centroid before = CentroidOf(ReadTexture(FluidNode::Color), 0);
        LogCapture capture;
        for (int step = 0; step < 10; ++step) {
            fluid->Simulate(0.1f);
        }
        ExpectNoWarnings(capture);
        const Texels dye = ReadTexture(FluidNode::Color);
        ASSERT_TRUE(dye.AllFinite());
        const Centroid after = CentroidOf(dye, 0);
        const double dx = after.x - before.x;
        const double dy = after.y - before.y;
        const double along = dx * c.velocity.x / 0.5 + dy * c.velocity.y / 0.5;
        const double across = std::fabs(dx * c.velocity.y / 0.5 - dy * c.velocity.x / 0.5);
        EXPECT_GT(along, 0.15) << "dye moved " << dx << ", " << dy;
        EXPECT_LT(along, 0.45) << "dye moved " << dx << ", " << dy;
        EXPECT_LT(across, 0.2 * along) << "dye moved " << dx << ", " << dy;
        // "Color Dissipation" 0.5 halves the dye over the beat.
        EXPECT_NEAR(after.mass / before.mass, 0.5, 0.05);
        for (int i = 0; i < FluidNode::TextureCount; ++i) {
            EXPECT_TRUE(ReadTexture(i).AllFinite()) << "texture " << i;
        }
    }
}

// The relaxation and the gradient subtraction take most of the divergence
// out of a box of uniform flow (at dt 0 nothing else changes the velocity).
TEST_F(FluidNodeTest, ProjectionRemovesDivergence) {
    MakeSetAndFluid();
    SetSlots(0.0f, 0.8f, 0.5f, 0.5f, 200.0f);
    // A small jet: a source behind it, a sink ahead.
    Splat(true, 0.0f, 0.0f, 0.03f, Vec3(0.5f, 0.0f, 0.0f));
    fluid->Simulate(0.0f);
    const double before = RmsDivergence(ReadTexture(FluidNode::Velocity2));
    const double after = RmsDivergence(ReadTexture(FluidNode::Velocity3));
    EXPECT_GT(before, 0.01);
    EXPECT_LT(after, 0.3 * before) << "divergence " << before << " -> " << after;
}

// Vorticity confinement feeds on the eddies it strengthens; at the default
// "Curl" of 30 a frame's push must stay damped, also without relaxation and
// at the longest step a scene makes, or grid-sized eddies grow until the
// speed limit.
TEST_F(FluidNodeTest, DefaultCurlStaysBoundedAtLongSteps) {
    MakeSetAndFluid();
    for (float dt : {0.0375f, 0.1f}) {
        ForgetSplats();
        fluid = std::make_shared<FluidNode>();
        Splat(true, -0.3f, 0.2f, 0.1f, Vec3(1.0f, 0.5f, 0.0f));
        Splat(true, 0.3f, -0.1f, 0.15f, Vec3(-0.8f, 0.6f, 0.0f));
        Splat(true, 0.1f, 0.5f, 0.05f, Vec3(0.3f, -1.0f, 0.0f));
        auto fastest = [this] {
            const Texels velocity = ReadTexture(FluidNode::Velocity1);
            float top = 0.0f;
            for (size_t i = 0; i < velocity.rgba.size(); i += 4) {
                top = std::max(top, std::hypot(velocity.rgba[i], velocity.rgba[i + 1]));
            }
            return top;
        };
        const float injected = fastest();
        for (int step = 0; step < 60; ++step) {
            fluid->Simulate(dt);
        }
        // "Velocity Dissipation" 0.5 alone would leave a fifth or less.
        EXPECT_LT(fastest(), 0.5f * injected) << "dt " << dt;
    }
}

// The reference picture: five puffs of dye blown around the middle like a
// pinwheel, fed for the first half beat as a production would feed them
// every frame, then left to swirl for another 2.5 beats with the default
// "Curl" and 20 relaxations. LUMO_TEST_DUMP=picture.ppm keeps it, scaled
// down to 256 x 256.
TEST_F(FluidNodeTest, PinwheelPicture) {
    MakeSetAndFluid();
    SetSlots(30.0f, 0.8f, 0.8f, 0.9f, 20.0f);
    const Vec3 colours[5] = {Vec3(1.0f, 0.3f, 0.1f), Vec3(1.0f, 0.8f, 0.15f), Vec3(0.2f, 0.9f, 0.4f),
                             Vec3(0.15f, 0.45f, 1.0f), Vec3(0.8f, 0.2f, 0.9f)};
    // Each puff is blown along the circle (counter-clockwise) and a little inwards.
    auto feed = [&](float amount) {
        for (int i = 0; i < 5; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / 5.0f + 0.3f;
            const float x = 0.55f * std::cos(angle);
            const float y = 0.55f * std::sin(angle);
            const Vec3 dye(colours[i].x * amount, colours[i].y * amount, colours[i].z * amount);
            const Vec2 push(amount * (-1.0f * std::sin(angle) - 0.5f * x),
                            amount * (1.0f * std::cos(angle) - 0.5f * y));
            Splat(false, x, y, 0.08f, dye);
            Splat(true, x, y, 0.08f, Vec3(push.x, push.y, 0.0f));
        }
    };
    auto dyed = [](const Texels& texels) {
        int count = 0;
        for (size_t i = 0; i < texels.rgba.size(); i += 4) {
            count += texels.rgba[i] + texels.rgba[i + 1] + texels.rgba[i + 2] > 0.05f ? 1 : 0;
        }
        return count;
    };
    LogCapture capture;
    feed(1.0f);
    const int dyedBefore = dyed(ReadTexture(FluidNode::Color));
    for (int step = 0; step < 30; ++step) {
        fluid->Simulate(0.1f);
        if (step < 5) {
            feed(0.6f);
        }
    }
    ExpectNoWarnings(capture);
    const Texels dye = ReadTexture(FluidNode::Color);
    ASSERT_TRUE(dye.AllFinite());
    EXPECT_GT(dyed(dye), 2 * dyedBefore) << "the flow spreads the dye";
    EXPECT_LT(*std::max_element(dye.rgba.begin(), dye.rgba.end()), 4.0f) << "advection adds no dye";

    // LUMO_TEST_DUMP=picture.ppm keeps the picture for a look.
    if (const char* dump = std::getenv("LUMO_TEST_DUMP")) {
        WritePicture(dye, dump);
    }
}

} // namespace
