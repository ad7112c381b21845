/*
 * Tests shader creation through TheDevice->CreateShaderFromSource and the reflection a
 * ShaderProgram carries. Failing compiles and links are checked through LogCapture for what is
 * logged at which level. Reflected uniform offsets, block size, sampler locations and
 * storage-block bindings are each checked against the driver's own queries on program->program.
 * ParseShaderLog is exercised on literal logs without a device, and a custom LogSink checks the
 * structured fields of the compile-error record. Finally, the GLSLTypes table is checked row by
 * row against the type the driver reports.
 */
#include "gfx/ShaderProgram.h"
#include "gfx/GLSLTypes.h"
#include "gfx/OpenGLAPI.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const char* const plainVertex = "#version 450\n"
                                "layout (location = 0) in vec3 aPosition;\n"
                                "void main() { gl_Position = vec4(aPosition, 1.0); }\n";

const char* const plainFragment = "#version 450\n"
                                  "out vec4 color;\n"
                                  "void main() { color = vec4(1.0); }\n";

// Counts the captured lines at one level; the compile-failure test uses it to require exactly one
// Error line per broken stage.
int Count(const LogCapture& capture, LogLevel level) {
    int n = 0;
    for (const auto& line : capture.Lines()) {
        n += line.level == level ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(ShaderProgram, StageThatDoesNotCompileLogsSourceDriverLogAndStage) {
    REQUIRE_DEVICE();
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* broken;
        const char* stageMessage;
    };
    const char* const brokenFragment = "#version 450\nout vec4 color;\nvoid main() { color = vec4(1.0) }\n";
    const char* const brokenVertex = "#version 450\nvoid main() { gl_Position = vec4(1.0) + ; }\n";
    const Case cases[] = {
        {plainVertex, brokenFragment, brokenFragment, "Fragment shader compilation failed."},
        {brokenVertex, plainFragment, brokenVertex, "Vertex shader compilation failed."},
    };
    // Each case breaks a single stage while the other compiles. It expects the stage's source at
    // Info after a newline, the driver log at Error and the stage message at Warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stageMessage);
        LogCapture capture;
        EXPECT_EQ(TheDevice->CreateShaderFromSource(c.vertex, c.fragment), nullptr);
        EXPECT_TRUE(capture.Has(LogLevel::Info, std::string("\n") + c.broken));
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "error"));
        EXPECT_TRUE(capture.Has(LogLevel::Warning, c.stageMessage));
        // There must be only one Error line; the source and the stage message have to stay at
        // their lower levels.
        EXPECT_EQ(Count(capture, LogLevel::Error), 1);
    }
}

TEST(ShaderProgram, DriverLogWithPercentSignIsWrittenUnchanged) {
    REQUIRE_DEVICE();
    // The driver quotes the offending token; "%d" must not be taken as a format.
    const char* const fragment = "#version 450\nout vec4 color;\nvoid main() { color = vec4(1.0); %d }\n";
    LogCapture capture;
    EXPECT_EQ(TheDevice->CreateShaderFromSource(plainVertex, fragment), nullptr);
    bool found = false;
    // Each Error line overwrites found, so only the last one decides. With one Error line per
    // failed compile, that line is the driver log.
    for (const auto& line : capture.Lines()) {
        if (line.level == LogLevel::Error) {
            found = line.text.find('%') != std::string::npos;
        }
    }
    EXPECT_TRUE(found) << "the driver log should quote the percent sign";
}

TEST(ShaderProgram, LinkFailureLogsAndReturnsNull) {
    REQUIRE_DEVICE();
    // Each stage compiles on its own, but vNeverWritten has no matching vertex output, so only the
    // link fails.
    const char* const fragment = "#version 450\nin vec3 vNeverWritten;\nout vec4 color;\n"
                                 "void main() { color = vec4(vNeverWritten, 1.0); }\n";
    LogCapture capture;
    EXPECT_EQ(TheDevice->CreateShaderFromSource(plainVertex, fragment), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Can't link shader: "));
}

TEST(ShaderProgram, UniformBlockMembersCarryTheDriverOffsets) {
    REQUIRE_DEVICE();
    const char* const vertex =
        "#version 450\n"
        "layout (location = 0) in vec3 aPosition;\n"
        "uniform Uniforms {\n"
        "  float gTime;\n"
        "  vec3 gSkylightDirection;\n"
        "  mat4 gWorld;\n"
        "  vec2 gPixelSize;\n"
        "  vec4 gDiffuseColor;\n"
        "};\n"
        "void main() { gl_Position = gWorld * vec4(aPosition * gSkylightDirection, gTime)"
        " + vec4(gPixelSize, 0.0, 0.0) + gDiffuseColor; }\n";
    auto program = TheDevice->CreateShaderFromSource(vertex, plainFragment);
    ASSERT_NE(program, nullptr);

    const char* names[] = {"gTime", "gSkylightDirection", "gWorld", "gPixelSize", "gDiffuseColor"};
    const ValueType types[] = {ValueType::Float, ValueType::Vec3, ValueType::Mat4, ValueType::Vec2,
                               ValueType::Vec4};
    ASSERT_EQ(program->uniforms.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        const UniformInfo* info = nullptr;
        // Keeps the last uniform with the name, so the ASSERT_NE below fails only when no entry
        // has the name at all.
        for (const UniformInfo& uniform : program->uniforms) {
            if (uniform.name == names[i]) {
                info = &uniform;
            }
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->type, types[i]);
        // Asked independently through the older per-uniform query.
        GLuint index = GL_INVALID_INDEX;
        // &names[i] serves as a one-element array of names; the index it yields is then queried
        // for GL_UNIFORM_OFFSET.
        glGetUniformIndices(program->program, 1, &names[i], &index);
        GLint offset = -1;
        glGetActiveUniformsiv(program->program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(info->offset, offset);
    }
    GLint blockSize = 0;
    glGetActiveUniformBlockiv(program->program, glGetUniformBlockIndex(program->program, "Uniforms"),
                              GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
    EXPECT_EQ(program->uniformBlockSize, blockSize);
    // Declared without std140, the block takes the driver's layout. The bound only asks for 112
    // bytes, more than the 104 bytes the members take unpadded (4 + 12 + 64 + 8 + 16).
    EXPECT_GE(program->uniformBlockSize, 16 + 64 + 16 + 16);
    EXPECT_TRUE(program->samplers.empty());
    EXPECT_TRUE(program->storageBlocks.empty());
}

// A uniform outside any block gives no entries and a zero block size, so uniforms lists block
// members only.
TEST(ShaderProgram, ProgramWithoutTheBlockHasNoUniforms) {
    REQUIRE_DEVICE();
    const char* const fragment = "#version 450\nuniform vec4 looseUniform;\nout vec4 color;\n"
                                 "void main() { color = looseUniform; }\n";
    auto program = TheDevice->CreateShaderFromSource(plainVertex, fragment);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->uniforms.empty());
    EXPECT_EQ(program->uniformBlockSize, 0);
    EXPECT_TRUE(program->samplers.empty());
}

TEST(ShaderProgram, AllThreeSamplerKindsAreListedWithTheirLocations) {
    REQUIRE_DEVICE();
    const char* const fragment = "#version 450\n"
                                 "uniform sampler2D gSecondaryTexture;\n"
                                 "uniform sampler2DShadow gSkylightTexture;\n"
                                 "uniform sampler2DMS gDepthBufferSource;\n"
                                 "uniform vec4 notASampler;\n"
                                 "out vec4 color;\n"
                                 "void main() {\n"
                                 "  color = texture(gSecondaryTexture, vec2(0.5)) * notASampler\n"
                                 "        + texture(gSkylightTexture, vec3(0.5))\n"
                                 "        + texelFetch(gDepthBufferSource, ivec2(0), 1);\n"
                                 "}\n";
    auto program = TheDevice->CreateShaderFromSource(plainVertex, fragment);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->samplers.size(), 3u);
    // notASampler is a vec4 and must be absent. Each sampler's stored location must equal
    // glGetUniformLocation and be active, that is, non-negative.
    for (const SamplerInfo& sampler : program->samplers) {
        SCOPED_TRACE(sampler.name);
        EXPECT_NE(sampler.name, "notASampler");
        EXPECT_EQ(sampler.location, glGetUniformLocation(program->program, sampler.name.c_str()));
        EXPECT_GE(sampler.location, 0);
    }
}

TEST(ShaderProgram, ReferencedStorageBlocksAreBoundToTheirIndexUnreferencedSkipped) {
    REQUIRE_DEVICE();
    // Sized: Mesa 22.3 reports no stage reference for a block whose unsized
    // array is indexed dynamically, so such a block would read as unused.
    const char* const vertex = "#version 450\n"
                               "layout (std430) buffer Particles { vec4 particles[4]; };\n"
                               "layout (std430) buffer Unused { vec4 unused[]; };\n"
                               "void main() { gl_Position = particles[gl_VertexID]; }\n";
    // Unused is never read, so storageBlocks holds only Particles, while the Info log still lists
    // both blocks with their used flag.
    LogCapture capture;
    auto program = TheDevice->CreateShaderFromSource(vertex, plainFragment);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "Buffer count: "));
    ASSERT_EQ(program->storageBlocks.size(), 1u);
    const StorageBlockInfo& block = program->storageBlocks[0];
    EXPECT_EQ(block.name, "Particles");
    GLuint index = glGetProgramResourceIndex(program->program, GL_SHADER_STORAGE_BLOCK, "Particles");
    EXPECT_EQ(block.binding, static_cast<int>(index));
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "SSBO #" + std::to_string(index) +
                                                     " name: Particles, index: " + std::to_string(index) +
                                                     ", used: 1"));
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "name: Unused, index: "));
    EXPECT_TRUE(capture.Contains(LogLevel::Info, ", used: 0"));
    // GL_BUFFER_BINDING reads the binding the program was actually given, which checks that the
    // block was bound to its own resource index and not merely recorded so.
    const GLenum property = GL_BUFFER_BINDING;
    GLint binding = -1;
    glGetProgramResourceiv(program->program, GL_SHADER_STORAGE_BLOCK, index, 1, &property, 1, nullptr,
                           &binding);
    EXPECT_EQ(binding, static_cast<GLint>(index));
}

// Runs without REQUIRE_DEVICE because ParseShaderLog only parses text. A line gives a message only
// in the form 0:line(column): text, and the text after the column's colon and space is kept whole,
// later colons and parentheses included. A last line without a newline still counts. Lines with no
// number, a non-numeric or empty line number, or no colon after the column are dropped, and so is
// an empty log.
TEST(ShaderProgram, DriverLogIsReadIntoLinedMessages) {
    struct Case {
        const char* log;
        std::vector<std::pair<int, std::string>> messages;
    };
    const Case cases[] = {
        {"0:18(23): error: `gViw' undeclared\n0:18(23): error: type mismatch\n",
         {{18, "error: `gViw' undeclared"}, {18, "error: type mismatch"}}},
        {"0:7(1): a\nnot a message\n0:9(2): b: with (parentheses): kept",
         {{7, "a"}, {9, "b: with (parentheses): kept"}}},
        {"error: linking failed\n", {}},
        {"0:x(1): error: not a line number", {}},
        {"0:(1): error: no line number", {}},
        {"0:3(1) error: no colon after the column", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        std::vector<std::pair<int, std::string>> messages;
        for (const ShaderLogLine& line : ParseShaderLog(c.log)) {
            messages.emplace_back(line.line, std::string(line.text));
        }
        EXPECT_EQ(messages, c.messages);
    }
}

// The compile log's record says which stage failed and carries the driver's
// messages, read where the log is made: no sink takes the text apart.
TEST(ShaderProgram, CompileLogRecordCarriesTheStageAndTheDriversMessages) {
    REQUIRE_DEVICE();
    struct Seen {
        std::string stage;
        std::vector<std::pair<int, std::string>> messages;
        std::string message;
    };
    struct Sink {
        // A captureless static function so that it fits the LogSink callback; target is the
        // address of seen, given at registration.
        static void Record(void* target, const LogRecord& record) {
            // Only Error records count, so the ASSERT_EQ below expects exactly one Error record
            // for the failed fragment compile.
            if (record.level != LogLevel::Error) {
                return;
            }
            // A null stage becomes an empty string. The message is converted with LogTextToUtf8 so
            // it can be searched for each parsed text.
            Seen seen{record.place.stage ? record.place.stage : "", {}, LogTextToUtf8(record.message)};
            for (const ShaderLogLine& line : record.place.shaderLog) {
                seen.messages.emplace_back(line.line, std::string(line.text));
            }
            static_cast<std::vector<Seen>*>(target)->push_back(seen);
        }
    };
    std::vector<Seen> seen;
    LogSink sink{&seen, &Sink::Record};
    Logger::Instance().AddSink(sink);
    const char* const fragment =
        "#version 450\nout vec4 color;\nvoid main() {\n  color = vec4(undeclared);\n}\n";
    EXPECT_EQ(TheDevice->CreateShaderFromSource(plainVertex, fragment), nullptr);
    // Removed before any ASSERT can return, so the Logger never keeps a sink that points at this
    // test's local vector.
    Logger::Instance().RemoveSink(sink);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].stage, "fragment");
    ASSERT_FALSE(seen[0].messages.empty()) << seen[0].message;
    for (const auto& [line, text] : seen[0].messages) {
        // The undeclared name sits on the fragment source's fourth line: #version, out, void
        // main() {, then the color assignment.
        EXPECT_EQ(line, 4) << text;
        EXPECT_NE(seen[0].message.find(text), std::string::npos) << text;
    }
}

// The GLSL type table against the driver: a uniform declared with each row's
// word is reported with the row's type enum, which leads back to the row.
TEST(ShaderProgram, EveryReflectedTypeOfTheTableIsWhatTheDriverReports) {
    REQUIRE_DEVICE();
    struct Use {
        const char* word;
        const char* declaration; // of a uniform u
        const char* colour;      // a vec4 that reads it
    };
    const Use uses[] = {
        {"float", "uniform float u;", "vec4(u)"},
        {"vec2", "uniform vec2 u;", "vec4(u, 0.0, 0.0)"},
        {"vec3", "uniform vec3 u;", "vec4(u, 0.0)"},
        {"vec4", "uniform vec4 u;", "u"},
        {"mat4", "uniform mat4 u;", "u[0]"},
        {"sampler2D", "uniform sampler2D u;", "texture(u, vec2(0.5))"},
        {"sampler2DMS", "uniform sampler2DMS u;", "texelFetch(u, ivec2(0), 0)"},
        {"sampler2DShadow", "uniform sampler2DShadow u;", "vec4(texture(u, vec3(0.5)))"},
        {"image2D", "layout(rgba8) uniform readonly image2D u;", "imageLoad(u, ivec2(0))"},
    };
    for (const GLSLType& row : GLSLTypes()) {
        // Rows with a zero glType are skipped; every other row must have an entry in uses.
        if (row.glType == 0) {
            continue;
        }
        SCOPED_TRACE(row.word);
        const Use* use = nullptr;
        for (const Use& candidate : uses) {
            // Takes the last candidate whose word matches. If none matches, use stays null and the
            // ASSERT below reports the missing row.
            use = std::string(candidate.word) == row.word ? &candidate : use;
        }
        ASSERT_NE(use, nullptr) << "the test has no use of this type";
        // Each use reads u into color, so the uniform stays active and the driver reports it.
        const std::string fragment = std::string("#version 450\n") + use->declaration +
                                     "\nout vec4 color;\nvoid main() { color = " + use->colour + "; }\n";
        auto program = TheDevice->CreateShaderFromSource(plainVertex, fragment.c_str());
        ASSERT_NE(program, nullptr);
        GLint size = 0;
        GLenum type = 0;
        GLuint index = glGetProgramResourceIndex(program->program, GL_UNIFORM, "u");
        ASSERT_NE(index, GL_INVALID_INDEX);
        // For a uniform, the resource index is the index glGetActiveUniform takes. A bufSize of 0
        // and a null name ask only for the size and type.
        glGetActiveUniform(program->program, index, 0, nullptr, &size, &type, nullptr);
        EXPECT_EQ(type, row.glType);
        // Both lookups, by GL enum and by word, must lead back to this row's own address, so two
        // rows sharing either key would fail.
        EXPECT_EQ(FindGLSLTypeOfGL(type), &row);
        EXPECT_EQ(FindGLSLType(row.word), &row);
    }
}
