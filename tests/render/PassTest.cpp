/*
 * Checks Pass, which turns a vertex and a fragment shader stub into a program. At each Apply it
 * sets culling and blending from its face-mode and blending slots, uploads uniforms, binds
 * textures and storage buffers and calls fluid hooks. The PassTest fixture builds a square mesh
 * once the base fixture's device exists; MakePass connects fresh stubs, and DrawSquare clears the
 * target, applies the pass and draws only when a program exists, so a failed build reads back
 * black. Results are observed through pixels, GL state queries, log lines, the pass's binding
 * lists and a profiling hook. A program is compiled on the Apply after its source text changes,
 * while value changes only reupload.
 */
#include "render/Pass.h"

#include "gfx/Buffer.h"
#include "gfx/GLCallTimer.h"
#include "gfx/GlobalShaderParameters.h"
#include "gfx/Texture.h"
#include "graph/Ghost.h"
#include "nodes/MaddNode.h"
#include "render/RenderFixture.h"
#include "shaders/BufferNode.h"
#include "support/LogCapture.h"
#include "system/ProfileHook.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fragment stub whose red output is its level parameter, so level 0.25 reads back as about 64.
const char* const LevelFragment = ":name \"level-fragment\"\n"
                                  ":param float level\n"
                                  ":output vec4 GBufferTargetA\n"
                                  "SHADER {\n"
                                  "  GBufferTargetA = vec4(level, 0.0, 0.0, 1.0);\n"
                                  "}\n";

class PassTest : public RenderTest {
protected:
    // The mesh needs the device, which the base makes.
    void SetUp() override {
        // The base SetUp must run first, because it provides the device and target that the square
        // mesh and the draws need.
        RenderTest::SetUp();
        square = Square(0.0f, 0.0f, 1.0f);
    }

    // A pass that draws both faces, from two new stubs.
    std::shared_ptr<Pass> MakePass(const std::string& vertexText, const std::string& fragmentText) {
        auto pass = std::make_shared<Pass>();
        // 0.5 falls between the face thresholds, so culling is off and the square shows whichever
        // way it is wound.
        pass->faceMode.DefaultNode()->SetValue(0.5f);
        // The stubs are kept as members so tests can reach their parameter slots and edit their
        // source after connecting.
        vertexStub = Stub(vertexText);
        fragmentStub = Stub(fragmentText);
        EXPECT_TRUE(pass->vertexShader.Connect(vertexStub));
        EXPECT_TRUE(pass->fragmentShader.Connect(fragmentStub));
        return pass;
    }

    std::vector<uint32_t> DrawSquare(Pass& pass, GlobalShaderParameters& g) {
        target->Begin(0x000000);
        pass.Apply(&g);
        // Drawing only when a program exists makes a failed build read back as the black clear.
        if (pass.HasProgram()) {
            square->GetMesh()->Render(1, PrimitiveType::Triangles);
        }
        return target->Read();
    }

    std::shared_ptr<StubNode> vertexStub;
    std::shared_ptr<StubNode> fragmentStub;
    std::shared_ptr<StaticMeshNode> square;
};

TEST(PassSwitches, FaceAndBlendThresholds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both switches share the bounds 0.333f and 0.666f. Values up to and including 0.333f give the
    // first mode, values up to and including 0.666f the middle one, and values above that the
    // last; nextafter probes the smallest float beyond each bound, and NaN lands in the first
    // mode.
    struct Case {
        float value;
        FaceMode face;
        BlendMode blend;
    } cases[] = {
        {-1.0f, FaceMode::CullFront, BlendMode::Alpha},
        {0.0f, FaceMode::CullFront, BlendMode::Alpha},
        {0.333f, FaceMode::CullFront, BlendMode::Alpha},
        {std::nextafter(0.333f, 1.0f), FaceMode::NoCulling, BlendMode::Additive},
        {0.5f, FaceMode::NoCulling, BlendMode::Additive},
        {0.666f, FaceMode::NoCulling, BlendMode::Additive},
        {std::nextafter(0.666f, 1.0f), FaceMode::CullBack, BlendMode::None},
        {0.7f, FaceMode::CullBack, BlendMode::None},
        {1.0f, FaceMode::CullBack, BlendMode::None},
        {nan, FaceMode::CullFront, BlendMode::Alpha},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FaceModeFromValue(c.value), c.face) << c.value;
        EXPECT_EQ(BlendModeFromValue(c.value), c.blend) << c.value;
    }
    // The constants are single precision: the double 0.666 lies below 0.666f.
    EXPECT_EQ(FaceModeFromValue(static_cast<float>(0.666)), FaceMode::NoCulling);
}

// The slot values reach GL at every Apply; the square is wound clockwise, so
// culling front faces keeps it and culling back faces drops it.
TEST_F(PassTest, ApplySetsCullingAndBlendingFromTheSlots) {
    auto pass = MakePass(PlainVertex, LevelFragment);
    fragmentStub->GetParamSlot("level")->Connect(Value(1.0f));
    GlobalShaderParameters g;
    // A cullMode of 0 means culling is off. Blend 1.0 maps to BlendMode::None, so only the 0.5 and
    // 0.0 cases enable GL blending.
    struct Case {
        float face;
        float blend;
        bool drawn;
        GLint cullMode;
        bool blendOn;
    } cases[] = {
        {0.0f, 1.0f, true, GL_FRONT, false},
        {0.7f, 1.0f, false, GL_BACK, false},
        {0.5f, 0.5f, true, 0, true},
        {0.666f, 0.0f, true, 0, true},
    };
    for (const Case& c : cases) {
        pass->faceMode.DefaultNode()->SetValue(c.face);
        pass->blending.DefaultNode()->SetValue(c.blend);
        std::vector<uint32_t> pixels = DrawSquare(*pass, g);
        ASSERT_TRUE(pass->HasProgram());
        // Level 1 makes a drawn square red 255 at the first pixel; a culled square leaves the
        // black clear.
        EXPECT_EQ(Red(pixels[0]) == 255, c.drawn) << c.face;
        EXPECT_TRUE(pass->renderState.depthTest);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cullMode != 0) << c.face;
        if (c.cullMode != 0) {
            GLint mode = 0;
            glGetIntegerv(GL_CULL_FACE_MODE, &mode);
            EXPECT_EQ(mode, c.cullMode) << c.face;
        }
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blendOn) << c.blend;
    }
    // Restores the defaults so the cull and blend state from the last case does not reach later
    // tests.
    TheDevice->ApplyRenderState(RenderState{});
}

// The pass keeps the two switches' values until a message reaches it; read
// through a ghost, whose copy changes without telling the pass, they are read
// at every Apply.
TEST_F(PassTest, FaceModeReadThroughAGhostFollowsItsCopy) {
    auto pass = MakePass(PlainVertex, LevelFragment);
    fragmentStub->GetParamSlot("level")->Connect(Value(1.0f));
    GlobalShaderParameters g;
    // Face mode = A x B + C with A at 0, so C, which is exposed on the ghost.
    auto madd = std::make_shared<MaddNode>();
    madd->a.DefaultNode()->SetValue(0.0f);
    madd->c.SetGhostExposed(true);
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(madd);
    // FindSlot returns a generic slot; the cast yields null unless the exposed C is a float value
    // slot.
    auto* exposed = dynamic_cast<ValueSlot<float>*>(ghost->FindSlot("C"));
    ASSERT_NE(exposed, nullptr);
    ASSERT_TRUE(pass->faceMode.Connect(ghost));
    exposed->DefaultNode()->SetValue(0.0f);
    EXPECT_EQ(Red(DrawSquare(*pass, g)[0]), 255) << "front faces culled: the square is kept";
    exposed->DefaultNode()->SetValue(0.7f);
    EXPECT_NE(Red(DrawSquare(*pass, g)[0]), 255) << "back faces culled: the square is dropped";
    TheDevice->ApplyRenderState(RenderState{});
}

namespace {

// Records the spans a profiler would see, with the GL calls made inside them.
class SpanRecorder final : public ProfileHook {
public:
    void Begin(ProfileSpan span) override {
        // Spans are recorded by their enum value so the expected list can be built the same way.
        events.push_back("begin " + std::to_string(static_cast<int>(span)));
        // Counting from each Begin means callsInside holds only the calls made within spans.
        callsAtBegin = GLCallTimer::Calls();
    }
    void End(ProfileSpan span) override {
        events.push_back("end " + std::to_string(static_cast<int>(span)));
        callsInside += GLCallTimer::Calls() - callsAtBegin;
    }
    std::vector<std::string> events;
    uint64_t callsAtBegin = 0;
    uint64_t callsInside = 0;
};

} // namespace

// Each Apply is one span for a profiler, and the uniform upload and program
// bind are inside it; without a hook nothing is reported.
TEST_F(PassTest, ApplyIsOneProfiledSpan) {
    auto pass = MakePass(PlainVertex, LevelFragment);
    GlobalShaderParameters g;
    DrawSquare(*pass, g); // compiles the program outside the span counted below
    ASSERT_TRUE(pass->HasProgram());

    SpanRecorder recorder;
    // The hook and call timer are installed only around the second draw. The third draw runs with
    // both removed and must add no events.
    GLCallTimer::Install();
    TheProfileHook = &recorder;
    DrawSquare(*pass, g);
    TheProfileHook = nullptr;
    GLCallTimer::Uninstall();
    DrawSquare(*pass, g);
    const std::string passApply = std::to_string(static_cast<int>(ProfileSpan::PassApply));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin " + passApply, "end " + passApply}));
    EXPECT_GE(recorder.callsInside, 2u) << "glNamedBufferSubData and glUseProgram at least";
}

TEST_F(PassTest, ParameterValueChangeReuploadsWithoutRecompiling) {
    LogCapture capture;
    auto pass = MakePass(PlainVertex, LevelFragment);
    // A value node on the parameter; setting its value later is a value change, not a graph
    // change.
    auto level = Value(0.25f);
    ASSERT_TRUE(fragmentStub->GetParamSlot("level")->Connect(level));
    GlobalShaderParameters g;

    // 0.25 × 255 = 63.75 reads as about 64, and 0.75 × 255 = 191.25 as about 191.
    EXPECT_NEAR(Red(DrawSquare(*pass, g)[0]), 64, 1);
    ASSERT_TRUE(pass->HasProgram());
    std::shared_ptr<ShaderProgram> program = pass->GetProgram();

    level->SetValue(0.75f);
    EXPECT_TRUE(pass->IsEvaluated()) << "a value change must not invalidate the program";
    EXPECT_NEAR(Red(DrawSquare(*pass, g)[0]), 191, 1);
    EXPECT_EQ(pass->GetProgram(), program);
    // Still one build log line, so the value change reused the program.
    EXPECT_EQ(capture.Count("Building shader program..."), 1u);

    // A new text is a new program, compiled at the next Apply.
    fragmentStub->SetSource(":name \"level-fragment\"\n:param float level\n:output vec4 GBufferTargetA\n"
                            "SHADER {\n  GBufferTargetA = vec4(0.0, level, 0.0, 1.0);\n}\n");
    // SetSource marks the pass unevaluated at once, and the rebuild waits for the next Apply.
    EXPECT_FALSE(pass->IsEvaluated());
    std::vector<uint32_t> pixels = DrawSquare(*pass, g);
    EXPECT_NEAR(Green(pixels[0]), 191, 1) << "the parameter slot and its connection survive the new text";
    EXPECT_EQ(Red(pixels[0]), 0);
    EXPECT_EQ(capture.Count("Building shader program..."), 2u);
}

TEST_F(PassTest, EachApplyUploadsTheGlobalsItIsGiven) {
    LogCapture capture;
    auto pass = MakePass(PlainVertex, ":name \"globals\"\n"
                                      ":global float gTime\n"
                                      ":global vec4 gDiffuseColor\n"
                                      ":output vec4 GBufferTargetA\n"
                                      "SHADER {\n"
                                      "  GBufferTargetA = vec4(gTime, gDiffuseColor.y, 0.0, 1.0);\n"
                                      "}\n");
    GlobalShaderParameters first;
    first.gTime = 0.2f;
    first.gDiffuseColor = Vec4(0.0f, 0.6f, 0.0f, 0.0f);
    GlobalShaderParameters second = first;
    second.gTime = 0.8f;
    second.gDiffuseColor.y = 0.4f;

    // Reads 4 bytes from the pass's uniform buffer at gTime's offset, giving what the last Apply
    // uploaded; −1 means no gTime binding was found.
    auto uploadedTime = [&]() {
        for (const Pass::UniformBinding& binding : pass->GetUniformBindings()) {
            if (binding.member.name == "gTime") {
                float value = -1.0f;
                glGetNamedBufferSubData(pass->GetUniformBuffer()->Handle(), binding.member.offset, 4, &value);
                return value;
            }
        }
        return -1.0f;
    };

    uint32_t a = DrawSquare(*pass, first)[0];
    EXPECT_EQ(uploadedTime(), 0.2f);
    uint32_t b = DrawSquare(*pass, second)[0];
    EXPECT_EQ(uploadedTime(), 0.8f);
    // 0.2, 0.6, 0.8 and 0.4 of 255 are 51, 153, 204 and 102.
    EXPECT_NEAR(Red(a), 51, 1);
    EXPECT_NEAR(Green(a), 153, 1);
    EXPECT_NEAR(Red(b), 204, 1);
    EXPECT_NEAR(Green(b), 102, 1);
    EXPECT_EQ(capture.Count("Building shader program..."), 1u);
    // The vertex stage's gTransformation is paired as well: globals of both stages.
    EXPECT_EQ(pass->GetUniformBindings().size(), 3u);
}

// Parameter textures and a global texture each get their own unit, in the
// program's sampler order; a null global unbinds its unit.
TEST_F(PassTest, TexturesAreBoundUnitByUnit) {
    auto pass =
        MakePass(PlainVertex, ":name \"textures\"\n"
                              ":param sampler2D first\n"
                              ":param sampler2D second\n"
                              ":global sampler2D gSkylightTexture\n"
                              ":output vec4 GBufferTargetA\n"
                              "SHADER {\n"
                              "  GBufferTargetA = vec4(texture(first, vec2(0.5)).r,\n"
                              "      texture(second, vec2(0.5)).g, texture(gSkylightTexture, vec2(0.5)).b,\n"
                              "      1.0);\n"
                              "}\n");
    // Takes bytes in B, G, R order as they are stored, so texel(0, 0, 255) is red.
    auto texel = [](uint8_t b, uint8_t g, uint8_t r) {
        const uint8_t bgra[4] = {b, g, r, 255};
        return TheDevice->CreateTexture(1, 1, TextureFormat::RGBA8, bgra, false, false, false);
    };
    ASSERT_TRUE(fragmentStub->GetParamSlot("first")->Connect(Value(texel(0, 0, 255))));
    ASSERT_TRUE(fragmentStub->GetParamSlot("second")->Connect(Value(texel(0, 255, 0))));
    GlobalShaderParameters g;
    g.gSkylightTexture = texel(255, 0, 0);

    std::vector<uint32_t> pixels = DrawSquare(*pass, g);
    ASSERT_TRUE(pass->HasProgram());
    EXPECT_EQ(pass->GetSamplerBindings().size(), 3u);
    // Red comes from first, green from second and blue from the skylight, so all three units bound
    // gives white.
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);

    g.gSkylightTexture.reset();
    pixels = DrawSquare(*pass, g);
    // With the global null its unit is unbound and the sampled blue is 0, while both parameter
    // textures still draw.
    EXPECT_EQ(Blue(pixels[0]), 0);
    EXPECT_EQ(Red(pixels[0]), 255);
    EXPECT_EQ(Green(pixels[0]), 255);
}

TEST_F(PassTest, StorageBufferIsBoundAtItsBlock) {
    auto pass = MakePass(PlainVertex, ":name \"storage\"\n"
                                      ":param buffer items\n"
                                      ":output vec4 GBufferTargetA\n"
                                      "SHADER {\n"
                                      "  GBufferTargetA = items[1];\n"
                                      "}\n");
    auto buffer = std::make_shared<Buffer>(-1);
    // items[1] is the second vec4, (0.2, 0.4, 0.6, 1.0), which reads back as 51, 102 and 153.
    const float data[8] = {0.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.4f, 0.6f, 1.0f};
    buffer->SetData(data, sizeof(data));
    auto node = std::make_shared<BufferNode>();
    node->SetBuffer(buffer);
    ASSERT_TRUE(fragmentStub->GetParamSlot("items")->Connect(node));

    GlobalShaderParameters g;
    uint32_t pixel = DrawSquare(*pass, g)[0];
    ASSERT_TRUE(pass->HasProgram());
    EXPECT_EQ(pass->GetStorageBindings().size(), 1u);
    EXPECT_NEAR(Red(pixel), 51, 1);
    EXPECT_NEAR(Green(pixel), 102, 1);
    EXPECT_NEAR(Blue(pixel), 153, 1);
}

// Records what a pass asks of a fluid simulation.
class FakeFluid : public FluidPassHooks {
public:
    // Counts the call and hands over the colour texture, so a pass that publishes before reading
    // its globals samples it.
    void PublishTextures(GlobalShaderParameters& globals) override {
        ++published;
        globals.gFluidColor = color;
    }
    void BindColorTarget() override { ++colorTargets; }
    void BindVelocityTarget() override { ++velocityTargets; }
    bool HasTextures() const override { return textures; }

    // color is what PublishTextures writes into the globals, textures is what HasTextures reports,
    // and the counters show which hooks a role received.
    std::shared_ptr<Texture> color;
    bool textures = true;
    int published = 0;
    int colorTargets = 0;
    int velocityTargets = 0;
};

TEST_F(PassTest, FluidHooksRunBeforeTheGlobalsAreRead) {
    auto pass = MakePass(PlainVertex, ":name \"fluid-reader\"\n"
                                      ":global sampler2D gFluidColor\n"
                                      ":output vec4 GBufferTargetA\n"
                                      "SHADER {\n"
                                      "  GBufferTargetA = texture(gFluidColor, vec2(0.5));\n"
                                      "}\n");
    auto source = std::make_shared<FakeFluid>();
    // Green is the second byte in either byte order, so the pixel is expected to be 0xFF00FF00.
    const uint8_t green[4] = {0, 255, 0, 255};
    source->color = TheDevice->CreateTexture(1, 1, TextureFormat::RGBA8, green, false, false, false);
    auto colorTarget = std::make_shared<FakeFluid>();
    auto velocityTarget = std::make_shared<FakeFluid>();
    ASSERT_TRUE(pass->fluidSource.Connect(source));
    ASSERT_TRUE(pass->fluidColorTarget.Connect(colorTarget));
    ASSERT_TRUE(pass->fluidVelocityTarget.Connect(velocityTarget));

    GlobalShaderParameters g;
    uint32_t pixel = DrawSquare(*pass, g)[0];
    EXPECT_EQ(pixel, 0xFF00FF00u);
    EXPECT_EQ(g.gFluidColor, source->color) << "the caller's record takes the fluid's textures";
    EXPECT_EQ(source->published, 1);
    // Each role gets only its own hook, exactly once: the source publishes, the colour target
    // binds colour and the velocity target binds velocity.
    EXPECT_EQ(source->colorTargets + source->velocityTargets, 0);
    EXPECT_EQ(colorTarget->colorTargets, 1);
    EXPECT_EQ(colorTarget->published + colorTarget->velocityTargets, 0);
    EXPECT_EQ(velocityTarget->velocityTargets, 1);
    EXPECT_EQ(velocityTarget->published + velocityTarget->colorTargets, 0);
}

// A fluid without textures (refused by its document's budget) is nothing to
// draw into: Apply does nothing and says so, whichever target names it.
TEST_F(PassTest, NoDrawIntoAFluidWithoutTextures) {
    for (bool velocity : {false, true}) {
        auto pass = MakePass(PlainVertex, ":name \"white\"\n"
                                          ":output vec4 GBufferTargetA\n"
                                          "SHADER {\n"
                                          "  GBufferTargetA = vec4(1.0);\n"
                                          "}\n");
        auto source = std::make_shared<FakeFluid>();
        auto empty = std::make_shared<FakeFluid>();
        empty->textures = false;
        ASSERT_TRUE(pass->fluidSource.Connect(source));
        // Each iteration puts the textureless fluid in one of the two target slots.
        ASSERT_TRUE((velocity ? pass->fluidVelocityTarget : pass->fluidColorTarget).Connect(empty));
        GlobalShaderParameters g;
        // Apply returns false and calls no hook, yet the program is still built.
        EXPECT_FALSE(pass->Apply(&g)) << velocity;
        EXPECT_TRUE(pass->HasProgram());
        EXPECT_EQ(source->published + empty->colorTargets + empty->velocityTargets, 0) << velocity;
        // Once textures exist, the same pass applies and binds its target once.
        empty->textures = true;
        EXPECT_TRUE(pass->Apply(&g)) << velocity;
        EXPECT_EQ(empty->colorTargets + empty->velocityTargets, 1) << velocity;
    }
}

// Broken stubs and missing pieces: each case logs what went wrong (or nothing,
// for a pass still being wired), leaves the pass without a program, and Apply
// draws nothing.
TEST_F(PassTest, BrokenStubsLeaveNoProgramAndSayWhy) {
    // expected lists log lines that must all appear; an empty list instead requires that no error
    // is logged.
    struct Case {
        const char* what;
        const char* fragment; // null: no fragment stub connected
        std::vector<const char*> expected;
    } cases[] = {
        {"GLSL that does not compile",
         ":name \"broken\"\n:output vec4 GBufferTargetA\nSHADER {\n  GBufferTargetA = undefinedThing;\n}\n",
         {"Fragment shader compilation failed.", "Missing shader compilation result."}},
        {"a stub without a name",
         ":output vec4 GBufferTargetA\nSHADER {\n}\n",
         {"Shader stub has no name.", "Fragment stub has no metadata.",
          "Missing shader compilation result."}},
        {"no fragment stub", nullptr, {}},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        auto pass = std::make_shared<Pass>();
        // Built without MakePass so the null-fragment case can leave the fragment slot empty.
        pass->vertexShader.Connect(Stub(PlainVertex));
        if (c.fragment) {
            pass->fragmentShader.Connect(Stub(c.fragment));
        }
        GlobalShaderParameters g;
        std::vector<uint32_t> pixels = DrawSquare(*pass, g);
        EXPECT_FALSE(pass->HasProgram()) << c.what;
        EXPECT_EQ(Covered(pixels), 0) << c.what;
        for (const char* line : c.expected) {
            EXPECT_TRUE(capture.Contains(line)) << c.what << ": " << line;
        }
        // A pass that is still being wired must stay silent at error level.
        if (c.expected.empty()) {
            EXPECT_FALSE(capture.Contains(LogLevel::Error, "")) << c.what;
        }
    }
}

TEST_F(PassTest, LibraryWithoutUberIsOneErrorAtCreation) {
    // Replaces the global library with an empty one, so the pass's uber shader lookup fails while
    // it is being constructed.
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    LogCapture capture;
    auto pass = std::make_shared<Pass>();
    size_t errors = 0;
    for (const LogCapture::Line& line : capture.Lines()) {
        // Counts every error line, so a second report of the same failure would show.
        errors += line.level == LogLevel::Error ? 1 : 0;
    }
    EXPECT_EQ(errors, 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"uber\""));
    EXPECT_EQ(pass->uberShader.GetNode(), nullptr);
    GlobalShaderParameters g;
    // Without an uber shader, Apply must not build a program.
    pass->Apply(&g);
    EXPECT_FALSE(pass->HasProgram());
}

// 65 matrices take 4160 bytes, more than the staging area: the program is
// refused with a line naming the pass, and nothing is written past the area.
TEST_F(PassTest, OversizedUniformBlockIsRefused) {
    std::string fragment = ":name \"many-matrices\"\n";
    std::string sum = "0.0";
    // Each mat4 takes 64 bytes, so 65 take 4160, past the 4096-byte staging area; the sum reads
    // every matrix so that each stays an active uniform.
    for (int i = 0; i < 65; ++i) {
        fragment += ":param mat4 m" + std::to_string(i) + "\n";
        sum += " + m" + std::to_string(i) + "[0][0]";
    }
    fragment += ":output vec4 GBufferTargetA\nSHADER {\n  GBufferTargetA = vec4(" + sum + ");\n}\n";
    LogCapture capture;
    auto pass = MakePass(PlainVertex, fragment);
    pass->SetName("big pass");
    GlobalShaderParameters g;
    std::vector<uint32_t> pixels = DrawSquare(*pass, g);
    EXPECT_FALSE(pass->HasProgram());
    EXPECT_EQ(Covered(pixels), 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"big pass\"")) << "the refusal names the pass";
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "4096"));
}

// Programs built from a source always match it; should one not, its extra
// member is left out with a warning instead of being paired with nothing.
TEST_F(PassTest, ProgramMemberWithoutSourceEntryIsSkipped) {
    auto pass = MakePass(PlainVertex, LevelFragment);
    ASSERT_NE(pass->GetSource(), nullptr);
    // Dropping the parameter from the source list while the stub text still declares it gives the
    // built program a member with no source entry.
    std::vector<SourceUniform>& uniforms = pass->GetSource()->uniforms;
    ASSERT_EQ(uniforms.size(), 2u); // gTransformation, then the parameter
    std::string dropped = uniforms.back().name;
    uniforms.pop_back();

    LogCapture capture;
    GlobalShaderParameters g;
    DrawSquare(*pass, g);
    ASSERT_TRUE(pass->HasProgram());
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "\"" + dropped + "\""));
    // Only gTransformation stays paired.
    ASSERT_EQ(pass->GetUniformBindings().size(), 1u);
    EXPECT_EQ(pass->GetUniformBindings()[0].member.name, "gTransformation");
}

} // namespace

namespace {

// Live editing: a stub edited into GLSL that does not compile leaves the
// pass drawing what it drew, says why once, and the next good edit draws.
TEST_F(PassTest, KeepsItsLastGoodProgramWhileLiveEditing) {
    // Turns the static live-editing switch on for this test and off again in the destructor. The
    // destructor runs even when an ASSERT returns early, so later tests find the switch off.
    struct KeepOn {
        KeepOn() { Pass::KeepLastGoodProgram(true); }
        ~KeepOn() { Pass::KeepLastGoodProgram(false); }
    } keepOn;
    const std::string red = ":name \"edited\"\n:output vec4 GBufferTargetA\n"
                            "SHADER {\n  GBufferTargetA = vec4(1.0, 0.0, 0.0, 1.0);\n}\n";
    const std::string broken = ":name \"edited\"\n:output vec4 GBufferTargetA\n"
                               "SHADER {\n  GBufferTargetA = undefinedThing;\n}\n";
    const std::string green = ":name \"edited\"\n:output vec4 GBufferTargetA\n"
                              "SHADER {\n  GBufferTargetA = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
    auto pass = MakePass(PlainVertex, red);
    GlobalShaderParameters g;
    EXPECT_EQ(Red(DrawSquare(*pass, g)[0]), 255);

    LogCapture capture;
    // With the switch on, the failed compile keeps the red program drawing.
    fragmentStub->SetSource(broken);
    std::vector<uint32_t> pixels = DrawSquare(*pass, g);
    EXPECT_TRUE(pass->HasProgram());
    EXPECT_EQ(Red(pixels[0]), 255);
    EXPECT_EQ(capture.Count("Fragment shader compilation failed."), 1u);
    // A second draw with the same broken text logs nothing new, so the failure is reported once
    // per edit.
    DrawSquare(*pass, g);
    EXPECT_EQ(capture.Count("Fragment shader compilation failed."), 1u);

    // An edit the builder refuses (a storage buffer nothing is connected to)
    // keeps the last good program as well.
    fragmentStub->SetSource(":name \"edited\"\n:param buffer items\n:output vec4 GBufferTargetA\n"
                            "SHADER {\n  GBufferTargetA = items[0];\n}\n");
    pixels = DrawSquare(*pass, g);
    EXPECT_TRUE(pass->HasProgram());
    EXPECT_EQ(Red(pixels[0]), 255);
    EXPECT_EQ(capture.Count("Incomplete shader graph."), 1u);

    // A good edit replaces the kept program at the next draw.
    fragmentStub->SetSource(green);
    pixels = DrawSquare(*pass, g);
    EXPECT_EQ(Red(pixels[0]), 0);
    EXPECT_EQ(Green(pixels[0]), 255);
}

} // namespace
