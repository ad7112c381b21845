/*
 * Tests the shader builder, which turns a vertex stub and a fragment stub, plus the nodes wired
 * into their parameter slots, into a ShaderSource. That source holds two GLSL texts and lists of
 * uniforms, samplers and storage buffers. Parameterised golden cases build stubs, render the
 * source through Dump, compare it with a stored text, optionally compare the log, then compile it
 * on the device and check that the program's reflected members match the source lists. Separate
 * tests cover failure paths, the storage-block driver quirk, interface variables, global flags and
 * type strings. Some tests change globals, namely the shader library and the driver quirks.
 */
#include "BuilderFixture.h"
#include "LogLines.h"
#include "gfx/DriverQuirks.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "gfx/Texture.h"
#include "shaders/BufferNode.h"
#include "support/DeviceTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Minimal vertex partner for most cases: two globals and one output, vUv, which the plain fragment
// reads.
const char* const PlainVertex = ":name \"plain vertex\"\n"
                                ":global mat4 gTransformation\n"
                                ":global float gTime\n"
                                ":output vec2 vUv\n"
                                "SHADER {\n"
                                "  vUv = aTexCoord;\n"
                                "  gl_Position = gTransformation * vec4(aPosition, 1.0);\n"
                                "}\n";

// Partner of PlainVertex. It also declares gTime, so a global declared in both stages is part of
// every case that uses the pair.
const char* const PlainFragment = ":name \"plain fragment\"\n"
                                  ":global float gTime\n"
                                  ":global sampler2D gPPGauss\n"
                                  ":input vec2 vUv\n"
                                  ":output vec4 GBufferTargetA\n"
                                  "SHADER {\n"
                                  "  GBufferTargetA = texture(gPPGauss, vUv) * fract(gTime);\n"
                                  "}\n";

// Labels the owner of an entry in Dump: a null node marks a global, any other node is named by its
// current name.
std::string Describe(const std::shared_ptr<Node>& node) {
    return node ? "node '" + node->GetName() + "'" : "global";
}

// Maps by position: an index of 2 yields "vec3", while 5 or -1 falls outside the table and yields
// "invalid".
const char* TypeName(ValueType type) {
    static const char* const names[] = {"float", "vec2", "vec3", "vec4", "mat4"};
    const int index = static_cast<int>(type);
    return index >= 0 && index < 5 ? names[index] : "invalid";
}

// Everything a pass takes from a source, in a form a reviewer can read.
std::string Dump(const ShaderSource& source) {
    // Lists are printed in the source's own order, so any change in the builder's ordering or
    // indices shows up as a golden difference.
    std::ostringstream out;
    out << "uniforms:\n";
    for (const SourceUniform& u : source.uniforms) {
        out << "  " << u.name << " " << TypeName(u.type) << " index " << u.globalIndex << " "
            << Describe(u.node) << "\n";
    }
    out << "samplers:\n";
    for (const SourceSampler& s : source.samplers) {
        out << "  " << s.name << " index " << s.globalIndex << (s.multisample ? " multisample" : "")
            << (s.shadow ? " shadow" : "") << " " << Describe(s.node) << "\n";
    }
    out << "buffers:\n";
    for (const SourceBuffer& b : source.buffers) {
        out << "  " << b.name << " " << Describe(b.node) << "\n";
    }
    out << "=== vertex ===\n" << source.vertexSource << "=== fragment ===\n" << source.fragmentSource;
    return out.str();
}

// Compares with tests/shaders/golden/<name>.txt. On a difference the text
// made is written to golden-actual/<name>.txt in the working folder, ready to
// be reviewed and copied over the golden file.
void ExpectGolden(const std::string& name, const ShaderSource& source) {
    const std::string actual = Dump(source);
    // Binary mode keeps line ends byte for byte. A missing golden file reads as empty text, fails
    // the comparison, and leaves the actual text to start a new golden file.
    std::ifstream file(std::string(LUMO_SOURCE_DIR) + "/tests/shaders/golden/" + name + ".txt",
                       std::ios::binary);
    std::stringstream expected;
    expected << file.rdbuf();
    // The folder and file are written only on a mismatch, so a passing run leaves nothing behind.
    if (expected.str() != actual) {
        std::filesystem::create_directories("golden-actual");
        std::ofstream("golden-actual/" + name + ".txt", std::ios::binary) << actual;
    }
    EXPECT_EQ(expected.str(), actual)
        << "golden text " << name << " differs; see golden-actual/" << name << ".txt";
}

// Compiles and links both texts on the GL and checks that everything the
// program exposes has its entry, of the same type, in the source's lists.
void ExpectCompilesAndPairs(const ShaderSource& source) {
    // The capture must exist before creation so that compiler and linker messages are collected.
    LogCapture capture;
    std::shared_ptr<ShaderProgram> program =
        TheDevice->CreateShaderFromSource(source.vertexSource.c_str(), source.fragmentSource.c_str());
    // On a failed link, every non-info line is reported first, because the assertion below ends
    // the function without saying why.
    if (!program) {
        for (const LogCapture::Line& line : capture.Lines()) {
            if (line.level != LogLevel::Info) {
                ADD_FAILURE() << line.text;
            }
        }
    }
    ASSERT_NE(program, nullptr);
    // A program that links but made the compiler warn still fails.
    EXPECT_FALSE(capture.Contains(LogLevel::Warning, "Shader compiler:"));

    // A shared block keeps every member active.
    EXPECT_EQ(program->uniforms.size(), source.uniforms.size());
    // Each reflected uniform needs a source entry of the same name and type. With the sizes equal,
    // a missing, extra or retyped entry is caught.
    for (const UniformInfo& uniform : program->uniforms) {
        auto partner = std::find_if(source.uniforms.begin(), source.uniforms.end(),
                                    [&](const SourceUniform& u) { return u.name == uniform.name; });
        ASSERT_NE(partner, source.uniforms.end()) << uniform.name;
        EXPECT_EQ(partner->type, uniform.type) << uniform.name;
    }
    // Samplers are checked by name only and only from the program side, so a source sampler the
    // compiler drops does not fail.
    for (const SamplerInfo& sampler : program->samplers) {
        EXPECT_TRUE(std::any_of(source.samplers.begin(), source.samplers.end(), [&](const SourceSampler& s) {
            return s.name == sampler.name;
        })) << sampler.name;
    }
    for (const StorageBlockInfo& block : program->storageBlocks) {
        EXPECT_TRUE(std::any_of(source.buffers.begin(), source.buffers.end(), [&](const SourceBuffer& b) {
            return b.name == block.name;
        })) << block.name;
    }
    // The stubs here all read their buffers, so every block must be reflected
    // too: one the reflection misses would never be bound.
    for (const SourceBuffer& buffer : source.buffers) {
        EXPECT_TRUE(std::any_of(program->storageBlocks.begin(), program->storageBlocks.end(),
                                [&](const StorageBlockInfo& b) { return b.name == buffer.name; }))
            << buffer.name;
    }
}

// The stubs a golden case builds from, and what it checks on the source
// once that compiled (nothing when empty).
struct GoldenStubs {
    // The fields are set inside the case's build function and passed to FromStubs in vertex,
    // fragment order.
    std::shared_ptr<StubNode> vertex;
    std::shared_ptr<StubNode> fragment;
    // Runs last, after compiling, with the built source, so a case can check entries that point at
    // nodes it made itself.
    std::function<void(const ShaderSource& source)> after;
};

// One program built from stubs and compared with its golden text, then
// compiled on the GL.
struct GoldenCase {
    const char* name;   // the test's name
    const char* golden; // tests/shaders/golden/<golden>.txt
    // Makes the stubs; a failed assertion inside stops the case.
    std::function<void(GoldenStubs& stubs)> build;
    // The log lines making the stubs and building writes, when the case checks them.
    std::optional<std::vector<LoggedMessage>> logged;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

// Combines the builder fixture with gtest parameters; Cases supplies the list at instantiation.
class BuilderGoldenTest : public BuilderTest, public ::testing::WithParamInterface<GoldenCase> {
public:
    static std::vector<GoldenCase> Cases();
};

} // namespace

std::vector<GoldenCase> BuilderGoldenTest::Cases() {
    std::vector<GoldenCase> cases;

    // Only this case checks the log: exactly three info lines, one for the analysis and one for
    // each stage, in that order.
    cases.push_back({"PairWithoutParameters", "pair-without-parameters",
                     [](GoldenStubs& stubs) {
                         stubs.vertex = Stub(PlainVertex);
                         stubs.fragment = Stub(PlainFragment);
                     },
                     std::vector<LoggedMessage>{
                         {LogLevel::Info, "Analyzing stubs, vs: 'plain vertex', fs: 'plain fragment' ..."},
                         {LogLevel::Info, "Building vertex shader source for 'plain vertex'..."},
                         {LogLevel::Info, "Building fragment shader source for 'plain fragment'..."},
                     }});

    // An unconnected parameter is fed by its slot's default node, which appears as an extra
    // uniform owned by that node.
    cases.push_back({"UnconnectedFloatParameter", "unconnected-float-parameter",
                     [](GoldenStubs& stubs) {
                         stubs.fragment = Stub(":name \"tinted fragment\"\n"
                                               ":param float brightness\n"
                                               ":input vec2 vUv\n"
                                               ":output vec4 GBufferTargetA\n"
                                               "SHADER {\n"
                                               "  GBufferTargetA = vec4(vUv, 0.0, 1.0) * brightness;\n"
                                               "}\n");
                         auto* slot =
                             dynamic_cast<ValueSlot<float>*>(stubs.fragment->GetParamSlot("brightness"));
                         ASSERT_NE(slot, nullptr);
                         // Dump prints owners by name, so the name set here appears in the golden
                         // text.
                         slot->DefaultNode()->SetName("brightness default");
                         stubs.vertex = Stub(PlainVertex);
                         // Captures the default node to compare ownership after building. With no
                         // fragment globals, the third uniform follows the two globals of
                         // PlainVertex, so it must be the brightness default.
                         stubs.after = [brightness = slot->DefaultNode()](const ShaderSource& source) {
                             ASSERT_EQ(source.uniforms.size(), 3u);
                             EXPECT_EQ(source.uniforms[2].node, brightness);
                             EXPECT_EQ(source.uniforms[2].globalIndex, 38);
                         };
                     },
                     std::nullopt});

    // Chains a value node into a helper stub whose return feeds the fragment's color parameter, so
    // the golden text shows one stub called from another.
    cases.push_back({"ParameterFedByAnotherStub", "parameter-fed-by-stub",
                     [](GoldenStubs& stubs) {
                         auto color = Stub(":name \"color source\"\n"
                                           ":returns vec3\n"
                                           ":param float hue\n"
                                           ":global float gTime\n"
                                           "SHADER {\n"
                                           "  return vec3(hue, fract(gTime), 0.5);\n"
                                           "}\n");
                         // Connect reports success as a bool; a refused connection stops the case
                         // here instead of producing a misleading golden difference.
                         ASSERT_TRUE(color->GetParamSlot("hue")->Connect(Value("hue", 0.25f)));
                         stubs.fragment = Stub(":name \"colored fragment\"\n"
                                               ":param vec3 color\n"
                                               ":output vec4 GBufferTargetA\n"
                                               "SHADER {\n"
                                               "  GBufferTargetA = vec4(color, 1.0);\n"
                                               "}\n");
                         ASSERT_TRUE(stubs.fragment->GetParamSlot("color")->Connect(color));
                         stubs.vertex = Stub(PlainVertex);
                     },
                     std::nullopt});

    // wave feeds the vertex height and two fragment parameters, and speed feeds both wave and
    // fragment c. The golden text therefore shows how a node reached several times, and from both
    // stages, is emitted.
    cases.push_back({"StubReachedTwiceAndFromBothStages", "stub-reached-twice",
                     [](GoldenStubs& stubs) {
                         auto speed = Value("speed", 2.0f);
                         auto wave = Stub(":name \"wave\"\n"
                                          ":returns float\n"
                                          ":param float speed\n"
                                          ":global float gTime\n"
                                          "SHADER {\n"
                                          "  return sin(gTime * speed);\n"
                                          "}\n");
                         ASSERT_TRUE(wave->GetParamSlot("speed")->Connect(speed));
                         stubs.vertex = Stub(":name \"wave vertex\"\n"
                                             ":param float height\n"
                                             ":output float vWave\n"
                                             "SHADER {\n"
                                             "  vWave = height;\n"
                                             "  gl_Position = vec4(aPosition + aNormal * height, 1.0);\n"
                                             "}\n");
                         ASSERT_TRUE(stubs.vertex->GetParamSlot("height")->Connect(wave));
                         stubs.fragment = Stub(":name \"wave fragment\"\n"
                                               ":param float a\n"
                                               ":param float b\n"
                                               ":param float c\n"
                                               ":input float vWave\n"
                                               ":output vec4 GBufferTargetA\n"
                                               "SHADER {\n"
                                               "  GBufferTargetA = vec4(a, b, c, vWave);\n"
                                               "}\n");
                         ASSERT_TRUE(stubs.fragment->GetParamSlot("a")->Connect(wave));
                         ASSERT_TRUE(stubs.fragment->GetParamSlot("b")->Connect(wave));
                         ASSERT_TRUE(stubs.fragment->GetParamSlot("c")->Connect(speed));
                     },
                     std::nullopt});

    // A storage buffer parameter wired to a BufferNode. The block text follows the driver quirks
    // in force, as the quirk test further down shows.
    cases.push_back({"ConnectedBuffer", "connected-buffer",
                     [](GoldenStubs& stubs) {
                         auto buffer = std::make_shared<BufferNode>();
                         buffer->SetName("particles");
                         stubs.fragment = Stub(":name \"buffer fragment\"\n"
                                               ":param buffer items\n"
                                               ":output vec4 GBufferTargetA\n"
                                               "SHADER {\n"
                                               "  GBufferTargetA = items[int(gl_FragCoord.x)];\n"
                                               "}\n");
                         ASSERT_TRUE(stubs.fragment->GetParamSlot("items")->Connect(buffer));
                         stubs.vertex = Stub(PlainVertex);
                     },
                     std::nullopt});

    // Covers a connected texture parameter, an unconnected one that falls back to its default
    // node, and globals whose sampler kind differs between the two stages.
    cases.push_back({"SamplersWithAndWithoutTexture", "samplers",
                     [](GoldenStubs& stubs) {
                         // The texture needs the GL before anything is built.
                         REQUIRE_DEVICE();
                         // A single RGBA8 pixel is enough: the case needs a texture to exist, not
                         // any particular content.
                         const unsigned char pixel[4] = {255, 128, 0, 255};
                         auto albedo = Value<TexturePtr>(
                             "albedo texture", TheDevice->CreateTexture(1, 1, TextureFormat::RGBA8, pixel,
                                                                        false, false, false));
                         // Stops the case if the device could not create the texture.
                         ASSERT_NE(*albedo->GetValue(), nullptr);
                         stubs.vertex = Stub(":name \"shadowed vertex\"\n"
                                             ":global sampler2DShadow gSkylightTexture\n"
                                             ":output vec2 vUv\n"
                                             "SHADER {\n"
                                             "  vUv = aTexCoord;\n"
                                             "  gl_Position = vec4(aPosition, 1.0);\n"
                                             "}\n");
                         // The fragment reads detail only under #ifdef detail_CONNECTED; detail is
                         // left on its default here.
                         stubs.fragment = Stub(":name \"textured fragment\"\n"
                                               ":param sampler2D albedo\n"
                                               ":param sampler2D detail\n"
                                               ":global sampler2D gSkylightTexture\n"
                                               ":global sampler2DMS gDepthBufferSource\n"
                                               ":input vec2 vUv\n"
                                               ":output vec4 GBufferTargetA\n"
                                               "SHADER {\n"
                                               "  vec4 color = texture(albedo, vUv);\n"
                                               "#ifdef detail_CONNECTED\n"
                                               "  color *= texture(detail, vUv);\n"
                                               "#endif\n"
                                               "  color *= texture(gSkylightTexture, vec3(vUv, 0.5));\n"
                                               "  color += texelFetch(gDepthBufferSource, ivec2(0), 0);\n"
                                               "  GBufferTargetA = color;\n"
                                               "}\n");
                         ASSERT_TRUE(stubs.fragment->GetParamSlot("albedo")->Connect(albedo));
                         // The cast is not checked; the name set here is what Dump prints for the
                         // detail default.
                         dynamic_cast<ValueSlot<TexturePtr>*>(stubs.fragment->GetParamSlot("detail"))
                             ->DefaultNode()
                             ->SetName("detail default");
                     },
                     std::nullopt});
    return cases;
}

TEST_P(BuilderGoldenTest, MatchesTheGoldenTextAndCompiles) {
    const GoldenCase& c = GetParam();
    LogCapture capture;
    GoldenStubs stubs;
    // An ASSERT inside build only returns from the lambda, so the fatal failure is checked here to
    // stop the case.
    c.build(stubs);
    if (HasFatalFailure()) {
        return;
    }
    // The vertex stub goes first; either stub may be null if build left it unset.
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(stubs.vertex, stubs.fragment);
    ASSERT_NE(source, nullptr);
    // The golden comparison runs before the device check, so text differences are reported even
    // where no GL is available.
    ExpectGolden(c.golden, *source);
    // The capture began before build, so the expected lines include any logged while the stubs
    // were made.
    if (c.logged) {
        EXPECT_EQ(LoggedMessages(capture), *c.logged);
    }
    REQUIRE_DEVICE();
    ExpectCompilesAndPairs(*source);
    // Runs only after the program compiled and paired, since the checks it holds assume a valid
    // source.
    if (stubs.after) {
        stubs.after(*source);
    }
}

// Each case's name becomes the test suffix, so the names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Golden, BuilderGoldenTest, ::testing::ValuesIn(BuilderGoldenTest::Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// The plain path of the driver work-around: an anonymous block, its array
// reached by name. Valid GLSL, but Mesa counts the block, indexed at run
// time, as used by no stage, so reflection leaves it out and it would never
// be bound: the reason the work-around is on.
TEST_F(BuilderTest, StorageBlocksWithoutTheInstanceNameWorkAround) {
    auto buffer = std::make_shared<BufferNode>();
    auto fragment = Stub(":name \"buffer fragment\"\n"
                         ":param buffer items\n"
                         ":output vec4 GBufferTargetA\n"
                         "SHADER {\n"
                         "  GBufferTargetA = items[int(gl_FragCoord.x)];\n"
                         "}\n");
    ASSERT_TRUE(fragment->GetParamSlot("items")->Connect(buffer));
    // Quirks are global. The copy is put back right after building, before any assertion can
    // return early.
    const DriverQuirks quirks = TheDriverQuirks;
    TheDriverQuirks.storageBlocksNeedInstanceName = false;
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(Stub(PlainVertex), fragment);
    TheDriverQuirks = quirks;
    ASSERT_NE(source, nullptr);
    // With the quirk off, the array is a member of an anonymous block, and a define maps the
    // parameter name onto that member.
    EXPECT_NE(source->fragmentSource.find("  vec4 _buffer_1_items[];\n};\n"), std::string::npos);
    EXPECT_NE(source->fragmentSource.find("#define items _buffer_1_items\n"), std::string::npos);
    // No named block instance appears in this form.
    EXPECT_EQ(source->fragmentSource.find("_block"), std::string::npos);
    std::shared_ptr<ShaderProgram> program =
        TheDevice->CreateShaderFromSource(source->vertexSource.c_str(), source->fragmentSource.c_str());
    ASSERT_NE(program, nullptr);
    // Reflection is expected to report no storage block for this form; the message prints if that
    // ever stops holding.
    EXPECT_TRUE(program->storageBlocks.empty()) << "the driver sees the block now: the work-around may go";
}

// A buffer parameter left unconnected leaves the graph incomplete. The builder still returns a
// source, but with both texts empty.
TEST_F(BuilderTest, UnconnectedBufferFails) {
    auto fragment = Stub(":name \"buffer fragment\"\n"
                         ":param buffer items\n"
                         "SHADER {\n"
                         "}\n");
    LogCapture capture;
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(Stub(PlainVertex), fragment);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->vertexSource, "");
    EXPECT_EQ(source->fragmentSource, "");
    std::vector<LoggedMessage> lines = LoggedMessages(capture);
    // The first line is the analysis info line; the warning and then the error follow it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], (LoggedMessage{LogLevel::Warning, "Incomplete shader graph."}));
    EXPECT_EQ(lines[2], (LoggedMessage{LogLevel::Error, "Shader source creation failed"}));
}

// A null stub makes FromStubs return nullptr. A stub without metadata gives a source with empty
// texts. Each of the four errors must be logged exactly once.
TEST_F(BuilderTest, MissingStubsAndMetadata) {
    LogCapture capture;
    EXPECT_EQ(ShaderBuilder::FromStubs(nullptr, Stub(PlainFragment)), nullptr);
    EXPECT_EQ(ShaderBuilder::FromStubs(Stub(PlainVertex), nullptr), nullptr);
    std::shared_ptr<ShaderSource> noVertex =
        ShaderBuilder::FromStubs(Stub("SHADER {}\n"), Stub(PlainFragment));
    std::shared_ptr<ShaderSource> noFragment = ShaderBuilder::FromStubs(Stub(PlainVertex), Stub(""));
    ASSERT_NE(noVertex, nullptr);
    ASSERT_NE(noFragment, nullptr);
    EXPECT_TRUE(noVertex->vertexSource.empty() && noVertex->fragmentSource.empty());
    EXPECT_TRUE(noFragment->vertexSource.empty() && noFragment->fragmentSource.empty());
    const std::vector<LoggedMessage> logged = LoggedMessages(capture);
    for (const char* message : {"vertex stub is nullptr", "fragment stub is nullptr",
                                "Vertex stub has no metadata.", "Fragment stub has no metadata."}) {
        EXPECT_EQ(std::count(logged.begin(), logged.end(), LoggedMessage{LogLevel::Error, message}), 1)
            << message;
    }
}

TEST_F(BuilderTest, FailuresWithoutMessagesOfTheirOwn) {
    // No uber in the library: the library names the key, the builder fails cleanly.
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    {
        LogCapture capture;
        std::shared_ptr<ShaderSource> source =
            ShaderBuilder::FromStubs(Stub(PlainVertex), Stub(PlainFragment));
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->vertexSource.empty());
        // Exactly one failure line among three in total: the builder adds its own report to the
        // library's error without repeating it.
        EXPECT_EQ(capture.Count("Shader source creation failed"), 1u);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "No shader stub \"uber\""));
        EXPECT_EQ(capture.Lines().size(), 3u);
    }
    // Puts a working uber back so that the next part fails only at the image parameter.
    TheShaderLibrary->Set("uber", TestUber);

    // An image2D parameter: its texture is named as a sampler but looked up among the values.
    auto image = Stub(":name \"image\"\n:param image2D picture\nSHADER {}\n");
    LogCapture capture;
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(Stub(PlainVertex), image);
    ASSERT_NE(source, nullptr);
    // The vertex text is finished before the fragment fails, so only the vertex text contains a
    // main function.
    EXPECT_NE(source->vertexSource.find("void main() {"), std::string::npos);
    EXPECT_EQ(source->fragmentSource.find("void main() {"), std::string::npos);
    EXPECT_EQ(capture.Count("Shader source creation failed"), 1u);
    EXPECT_EQ(capture.Count("Building fragment shader source"), 1u);
    // Four lines in all, with the failure line the only one not about progress: the image
    // parameter gets no message of its own.
    EXPECT_EQ(capture.Lines().size(), 4u);
}

TEST_F(BuilderTest, ParametersWithoutSlotCountAsUnconnected) {
    // A parameter of type void or int gets no slot, so it can never be connected and the graph is
    // reported incomplete.
    for (const char* type : {"void", "int"}) {
        auto fragment = Stub(std::string(":name \"f\"\n:param ") + type + " x\nSHADER {}\n");
        LogCapture capture;
        std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(Stub(PlainVertex), fragment);
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->fragmentSource.empty());
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Incomplete shader graph.")) << type;
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "Shader source creation failed")) << type;
    }
}

TEST_F(BuilderTest, InterfaceVariables) {
    // Inputs declared on the vertex stub are reported as unnecessary. vNormal, declared twice,
    // still yields one warning.
    auto vertex = Stub(":name \"v\"\n"
                       ":input vec3 vNormal\n"
                       ":input vec3 vNormal\n"
                       ":input vec2 vUv\n"
                       ":output vec3 vNormal\n"
                       "SHADER {}\n");
    // The helper, reached through parameter k, brings its own inputs and outputs into the fragment
    // stage.
    auto helper = Stub(":name \"h\"\n:returns float\n:input vec2 vUv\n:input float vDepth\n"
                       ":output vec4 GBufferTargetA\n:output vec4 GBufferTargetD\nSHADER { return 1.0; }\n");
    auto fragment = Stub(":name \"f\"\n"
                         ":param float k\n"
                         ":input vec3 vNormal\n"
                         ":input vec2 vUv\n"
                         ":output vec4 GBufferTargetA\n"
                         ":output vec2 other\n"
                         "SHADER {}\n");
    ASSERT_TRUE(fragment->GetParamSlot("k")->Connect(helper));
    LogCapture capture;
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(vertex, fragment);
    ASSERT_NE(source, nullptr);
    // One warning per distinct vertex input name, in name order.
    EXPECT_EQ(capture.Count("Unnecessary attribute definition in vertex shader: vNormal"), 1u);
    EXPECT_EQ(capture.Count("Unnecessary attribute definition in vertex shader: vUv"), 1u);
    // The stub's output follows directly after the fixed attribute block, which ends with the
    // tangent at location 3.
    EXPECT_NE(source->vertexSource.find("layout(location = 3) in vec3 aTangent;\nout vec3 vNormal;\n"),
              std::string::npos);
    // Fragment inputs merged and sorted by name; outputs kept as declared, in dependency order.
    EXPECT_NE(source->fragmentSource.find("in float vDepth;\nin vec3 vNormal;\nin vec2 vUv;\n"
                                          "layout (location = 0) out vec4 GBufferTargetA;\n"
                                          "layout (location = 3) out vec4 GBufferTargetD;\n"
                                          "layout (location = 0) out vec4 GBufferTargetA;\n"
                                          "out vec2 other;\n"),
              std::string::npos)
        << source->fragmentSource;
}

TEST_F(BuilderTest, GlobalsAppearOnceWithTheFirstFlags) {
    auto vertex =
        Stub(":name \"v\"\n:global sampler2DShadow gSkylightTexture\n:global float gTime\nSHADER {}\n");
    auto fragment =
        Stub(":name \"f\"\n:global sampler2D gSkylightTexture\n:global sampler2DMS gDepthBufferSource\n"
             ":global float gTime\n:global vec2 gPixelSize\nSHADER {}\n");
    // The vertex stub is read first, so gSkylightTexture keeps its shadow flag although the
    // fragment declares it as a plain sampler2D.
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(vertex, fragment);
    ASSERT_NE(source, nullptr);
    // gTime, declared in both stages, counts once, which leaves two uniforms.
    ASSERT_EQ(source->uniforms.size(), 2u);
    EXPECT_EQ(source->uniforms[0].name, "gTime");
    EXPECT_EQ(source->uniforms[1].name, "gPixelSize");
    EXPECT_EQ(source->uniforms[1].globalIndex, 19);
    ASSERT_EQ(source->samplers.size(), 2u);
    EXPECT_TRUE(source->samplers[0].shadow);
    EXPECT_FALSE(source->samplers[0].multisample);
    EXPECT_TRUE(source->samplers[1].multisample);
    // The declaration uses the first-seen kind, so even the fragment text declares
    // sampler2DShadow.
    EXPECT_NE(source->fragmentSource.find("uniform sampler2DShadow gSkylightTexture;\n"
                                          "uniform sampler2DMS gDepthBufferSource;\n"),
              std::string::npos);
}

TEST(ShaderBuilderTypes, ParamTypeStrings) {
    LogCapture capture;
    EXPECT_EQ(ShaderBuilder::GetParamTypeString(ParamType::Void), "void");
    EXPECT_EQ(ShaderBuilder::GetParamTypeString(ParamType::Mat4), "mat4");
    EXPECT_EQ(ShaderBuilder::GetParamTypeString(ParamType::Sampler), "sampler2D");
    // With both flags true the result is sampler2DMS, so the multisample flag wins over the shadow
    // flag.
    EXPECT_EQ(ShaderBuilder::GetParamTypeString(ParamType::Sampler, true, true), "sampler2DMS");
    EXPECT_EQ(ShaderBuilder::GetParamTypeString(ParamType::Sampler, false, true), "sampler2DShadow");
    // Handled types log nothing; only the unhandled Buffer type logs an error and returns a
    // placeholder string.
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(ShaderBuilder::GetParamTypeString(ParamType::Buffer), "UNKNOWN_TYPE");
    EXPECT_TRUE(capture.Has(LogLevel::Error, "Unhandled type: 8"));
}

TEST_F(BuilderTest, EngineUberHelpersCompileInBothStages) {
    // Replaces the fixture's uber with the engine's real file, so every helper and constant it
    // defines is compiled in both stages.
    std::ifstream file(LUMO_SOURCE_DIR "/engine/main/uber.shader", std::ios::binary);
    std::stringstream uber;
    uber << file.rdbuf();
    TheShaderLibrary->Set("uber", uber.str());
    auto vertex =
        Stub(":name \"uses uber vertex\"\n"
             ":output vec2 vUv\n"
             "SHADER {\n"
             "  vUv = rotate2D(aTexCoord, PI * 0.25) + vec2(hash12(aTexCoord), valueNoise(aTexCoord));\n"
             "  gl_Position = vec4(saturate(aPosition), 1.0);\n"
             "}\n");
    auto fragment =
        Stub(":name \"uses uber fragment\"\n"
             ":global sampler2DMS gDepthBufferSource\n"
             ":global float gGBufferSampleCount\n"
             ":input vec2 vUv\n"
             ":output vec4 GBufferTargetA\n"
             "SHADER {\n"
             "  vec4 depth = texelFetchAverage(gDepthBufferSource, ivec2(vUv), int(gGBufferSampleCount));\n"
             "  vec3 color = linearToSrgb(srgbToLinear(vec3(vUv, TAU * EPSILON)));\n"
             "  GBufferTargetA = vec4(saturate(color), luminance(color)) + depth;\n"
             "}\n");
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(vertex, fragment);
    ASSERT_NE(source, nullptr);
    // Building runs before the device check, so even without a GL the source must come back
    // non-null.
    REQUIRE_DEVICE();
    ExpectCompilesAndPairs(*source);
}
