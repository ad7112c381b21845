/*
 * Builds GL programs from vertex and fragment source and records what each linked program exposes:
 * the members of its "Uniforms" block with their byte offsets, its sampler uniforms with their
 * locations, and the storage blocks it uses. CreateShaderFromSource compiles each stage, links,
 * and only then runs the three collectors, since they query a linked program. When compiling or
 * linking fails, it logs the driver's messages, parsed into line numbers, and deletes every GL
 * name made so far. Once a ShaderProgram takes the three names, its destructor deletes them.
 */
#include "gfx/ShaderProgram.h"

#include "gfx/GLSLTypes.h"
#include "gfx/OpenGLAPI.h"
#include "system/Log.h"
#include "system/LogPlace.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One line of a driver's log: "SOURCE:LINE(COLUMN): text".
bool ParseShaderLogLine(std::string_view text, ShaderLogLine& parsed) {
    // The parts must come in this order: colon, then '(', then "): ". For "0:12(5): error: x" the
    // line is 12 and the text is "error: x". The text before the colon and the column are not
    // kept.
    size_t colon = text.find(':');
    size_t open = text.find('(');
    size_t close = text.find("): ");
    if (colon == std::string_view::npos || open == std::string_view::npos ||
        close == std::string_view::npos || !(colon < open && open < close)) {
        return false;
    }
    std::string number(text.substr(colon + 1, open - colon - 1));
    char* end = nullptr;
    long value = std::strtol(number.c_str(), &end, 10);
    // Rejects an empty number, as in "0:(5): ", and trailing characters, as in "0:1a(5): ".
    if (number.empty() || *end != '\0') {
        return false;
    }
    parsed.line = static_cast<int>(value);
    parsed.text = text.substr(close + 3);
    return true;
}

} // namespace

std::vector<ShaderLogLine> ParseShaderLog(std::string_view log) {
    std::vector<ShaderLogLine> lines;
    // The log is split on '\n', and a final line without a newline is taken whole. Lines that do
    // not match the pattern, such as blank lines or driver banners, are dropped.
    while (!log.empty()) {
        size_t end = log.find('\n');
        std::string_view one = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        ShaderLogLine parsed;
        if (ParseShaderLogLine(one, parsed)) {
            lines.push_back(parsed);
        }
    }
    return lines;
}

ShaderProgram::~ShaderProgram() {
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

std::shared_ptr<ShaderProgram> OpenGLAPI::CreateShaderFromSource(const char* vertexText,
                                                                 const char* fragmentText) {
    GLuint program = glCreateProgram();
    GLuint vertexShader = CompileAndAttachShader(program, GL_VERTEX_SHADER, vertexText);
    // CompileAndAttachShader has already deleted the failed shader, so only the program is left to
    // delete.
    if (vertexShader == 0) {
        LogPlaceScope restating({.restates = true});
        LUMO_LOG_WIDE(LogLevel::Warning, L"Vertex shader compilation failed.");
        glDeleteProgram(program);
        return nullptr;
    }
    GLuint fragmentShader = CompileAndAttachShader(program, GL_FRAGMENT_SHADER, fragmentText);
    if (fragmentShader == 0) {
        LogPlaceScope restating({.restates = true});
        LUMO_LOG_WIDE(LogLevel::Warning, L"Fragment shader compilation failed.");
        glDeleteProgram(program);
        // The vertex shader compiled and is still owned here, so it is deleted along with the
        // program.
        glDeleteShader(vertexShader);
        return nullptr;
    }
    if (!LinkProgram(program)) {
        glDeleteProgram(program);
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        return nullptr;
    }
    // From here on the ShaderProgram owns the three names and deletes them when it is destroyed.
    auto result = std::make_shared<ShaderProgram>(program, vertexShader, fragmentShader);
    CollectUniformsFromProgram(program, result->uniforms, result->uniformBlockSize);
    CollectSamplersFromProgram(program, result->samplers);
    CollectSSBOsFromProgram(program, result->storageBlocks);
    return result;
}

unsigned int CompileAndAttachShader(unsigned int program, unsigned int stage, const char* text) {
    // A null text is compiled as empty source.
    if (!text) {
        text = "";
    }
    GLuint shader = glCreateShader(stage);
    GLint length = static_cast<GLint>(std::strlen(text));
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // A shader is attached only once it has compiled, so a failed stage never reaches the program.
    if (status == GL_TRUE) {
        glAttachShader(program, shader);
        return shader;
    }

    // The source is logged before the errors so that the driver's line numbers can be matched
    // against it.
    LOG_INFO("\n%s", text);
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // At least one byte is allocated so that data() points at writable storage even when the
    // driver reports no log.
    std::string log(static_cast<size_t>(logLength > 0 ? logLength : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    // The driver's lines count lines of this stage's text.
    const std::vector<ShaderLogLine> messages = ParseShaderLog(log.c_str());
    LogPlaceScope place({.stage = stage == GL_VERTEX_SHADER ? "vertex" : "fragment", .shaderLog = messages});
    LOG_ERROR("%s", log.c_str());
    glDeleteShader(shader);
    return 0;
}

bool LinkProgram(unsigned int program) {
    glLinkProgram(program);
    GLint status = GL_FALSE;
    GLint logLength = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // The reported length includes the terminator, so a length of 1 means an empty log. A
    // non-empty log is an error when the link failed and a warning when it succeeded.
    if (logLength > 1) {
        std::string log(static_cast<size_t>(logLength), '\0');
        glGetProgramInfoLog(program, logLength, nullptr, log.data());
        const std::vector<ShaderLogLine> messages = ParseShaderLog(log.c_str());
        LogPlaceScope place({.shaderLog = messages});
        if (status != GL_TRUE) {
            LOG_ERROR("Can't link shader: %s", log.c_str());
        } else {
            LOG_WARNING("Shader compiler: %s", log.c_str());
        }
    }
    return status == GL_TRUE;
}

void CollectUniformsFromProgram(unsigned int program, std::vector<UniformInfo>& uniforms, int& blockSize) {
    blockSize = 0;
    // Without a block named "Uniforms", blockSize stays 0 and uniforms is left as it was.
    GLuint blockIndex = glGetUniformBlockIndex(program, "Uniforms");
    if (blockIndex == GL_INVALID_INDEX) {
        return;
    }
    const GLenum blockProperties[2] = {GL_NUM_ACTIVE_VARIABLES, GL_BUFFER_DATA_SIZE};
    GLint blockValues[2] = {0, 0};
    glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, blockIndex, 2, blockProperties, 2, nullptr,
                           blockValues);
    GLint count = blockValues[0] > 0 ? blockValues[0] : 0;
    // The block's size in bytes, which is what a uniform buffer for this program has to hold.
    blockSize = blockValues[1];
    uniforms.reserve(static_cast<size_t>(count));

    std::vector<GLint> indices(static_cast<size_t>(count));
    const GLenum variablesProperty = GL_ACTIVE_VARIABLES;
    if (count > 0) {
        glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, blockIndex, 1, &variablesProperty, count, nullptr,
                               indices.data());
    }

    const GLenum memberProperties[4] = {GL_NAME_LENGTH, GL_TYPE, GL_LOCATION, GL_OFFSET};
    for (GLint index : indices) {
        // These defaults stand if the query writes nothing.
        GLint values[4] = {0, 0, -1, 0};
        glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(index), 4, memberProperties, 4,
                               nullptr, values);
        std::string name(static_cast<size_t>(values[0] > 0 ? values[0] : 1), '\0');
        glGetProgramResourceName(program, GL_UNIFORM, static_cast<GLuint>(index),
                                 static_cast<GLsizei>(name.size()), nullptr, name.data());
        // The name length includes the terminator; the resize trims the string to the characters
        // actually written.
        name.resize(std::strlen(name.c_str()));
        const GLSLType* type = FindGLSLTypeOfGL(static_cast<unsigned int>(values[1]));
        if (!type || !HasValueType(type->param)) {
            // Only the five value types can be filled from nodes or globals;
            // a member of any other type is left out rather than guessed at.
            LOG_WARNING("Uniform %s has unhandled type 0x%x; not listed", name.c_str(),
                        static_cast<unsigned>(values[1]));
            continue;
        }
        // values[3] is the member's byte offset within the block, where its value is written in
        // the uniform buffer.
        uniforms.push_back({name, ToValueType(type->param), values[3]});
    }
}

void CollectSamplersFromProgram(unsigned int program, std::vector<SamplerInfo>& samplers) {
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    std::vector<char> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1), '\0');
    // This walks every active uniform but keeps only those whose GL type maps to a sampler kind.
    for (GLint index = 0; index < count; ++index) {
        GLint size = 0;
        GLenum type = 0;
        // The name is cleared first so that an index the query does not fill yields an empty name
        // rather than the previous one.
        name[0] = '\0';
        glGetActiveUniform(program, static_cast<GLuint>(index), static_cast<GLsizei>(name.size()), nullptr,
                           &size, &type, name.data());
        const GLSLType* row = FindGLSLTypeOfGL(type);
        if (row && row->sampler != SamplerKind::None) {
            samplers.push_back({name.data(), glGetUniformLocation(program, name.data())});
        }
    }
}

void CollectSSBOsFromProgram(unsigned int program, std::vector<StorageBlockInfo>& storageBlocks) {
    GLint blocks = 0;
    GLint variables = 0;
    glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    glGetProgramInterfaceiv(program, GL_BUFFER_VARIABLE, GL_ACTIVE_RESOURCES, &variables);
    LOG_INFO("Buffer count: %d, SSBO count: %d", blocks, variables);

    const GLenum referenceProperties[2] = {GL_REFERENCED_BY_VERTEX_SHADER, GL_REFERENCED_BY_FRAGMENT_SHADER};
    for (GLint i = 0; i < blocks; ++i) {
        GLint referenced[2] = {0, 0};
        glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 2,
                               referenceProperties, 2, nullptr, referenced);
        // A block counts as used when the vertex stage, the fragment stage or both reference it.
        // Unused blocks are neither bound nor listed.
        int used = referenced[0] + referenced[1] > 0 ? 1 : 0;
        char name[2048] = {};
        glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), sizeof(name),
                                 nullptr, name);
        GLuint index = glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, name);
        LOG_INFO("SSBO #%d name: %s, index: %d, used: %d", i, name, static_cast<int>(index), used);
        if (used) {
            // Each used block is bound to the binding point equal to its own index, so
            // BindStorageBuffer with the listed index reaches it.
            glShaderStorageBlockBinding(program, index, index);
            storageBlocks.push_back({name, static_cast<int>(index)});
        }
    }
}
