#pragma once

#include "gfx/ValueType.h"
#include "system/LogPlace.h"

#include <string>
#include <string_view>
#include <vector>

// A member of the block "Uniforms"; offset is the byte offset the GL reports.
struct UniformInfo {
    std::string name;
    ValueType type = ValueType::Float;
    int offset = 0;
};

// A sampler2D, sampler2DMS or sampler2DShadow uniform.
struct SamplerInfo {
    std::string name;
    int location = -1;
};

// A shader storage block that a stage references; it is bound to the binding
// point equal to its own resource index.
struct StorageBlockInfo {
    std::string name;
    int binding = 0;
};

// A linked program and what it exposes, asked of the GL once at link time so
// that drawing needs no further queries. Immutable; destroying it deletes the
// program and both shader objects.
class ShaderProgram {
public:
    ShaderProgram(unsigned int program, unsigned int vertexShader, unsigned int fragmentShader)
        : program(program), vertexShader(vertexShader), fragmentShader(fragmentShader) {}
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    unsigned int program = 0;
    unsigned int vertexShader = 0;
    unsigned int fragmentShader = 0;
    std::vector<UniformInfo> uniforms;           // in the block's active-variable order
    std::vector<SamplerInfo> samplers;           // in active-uniform index order
    std::vector<StorageBlockInfo> storageBlocks; // referenced by either stage
    int uniformBlockSize = 0;                    // bytes of "Uniforms", 0 without the block
};

// The messages of a driver's compile or link log that name a line, in order:
// each of its lines of the form "SOURCE:LINE(COLUMN): text" (Mesa's) gives
// {LINE, text}; other lines are left out. The texts view log.
std::vector<ShaderLogLine> ParseShaderLog(std::string_view log);

// Compiles one stage and attaches it to the program. On failure logs the
// source (Info) and the driver's log (Error), deletes the shader and
// returns 0. stage is GL_VERTEX_SHADER or GL_FRAGMENT_SHADER. The driver
// log's record carries the stage and the log's messages (ParseShaderLog) in
// its place.
unsigned int CompileAndAttachShader(unsigned int program, unsigned int stage, const char* text);
// Links and writes the driver's log: Error on failure, Warning on success;
// the record carries the log's messages (ParseShaderLog) in its place.
bool LinkProgram(unsigned int program);
// The three reflection steps, in this order after a successful link.
void CollectUniformsFromProgram(unsigned int program, std::vector<UniformInfo>& uniforms, int& blockSize);
void CollectSamplersFromProgram(unsigned int program, std::vector<SamplerInfo>& samplers);
void CollectSSBOsFromProgram(unsigned int program, std::vector<StorageBlockInfo>& storageBlocks);
