#pragma once

#include "gfx/GlobalShaderNames.h"
#include "shaders/ShaderTypes.h"

#include <memory>
#include <string>
#include <vector>

class Node;

// Engine-wide values use their table value as globalIndex; values connected
// to stub parameters use the table's size.
constexpr int ParameterUniformIndex = GlobalUniformCount;
constexpr int ParameterSamplerIndex = GlobalSamplerCount;

// A member of the uniform block "Uniforms".
struct SourceUniform {
    std::string name;
    std::shared_ptr<Node> node; // the value node; null for a global
    int globalIndex = ParameterUniformIndex;
    ValueType type = ValueType::Float;
};

struct SourceSampler {
    std::string name;
    std::shared_ptr<Node> node; // the texture node; null for a global
    int globalIndex = ParameterSamplerIndex;
    bool multisample = false;
    bool shadow = false;
};

// A storage block; its array member is name + "_items".
struct SourceBuffer {
    std::string name;
    std::shared_ptr<Node> node; // the buffer node
};

// The lines of a generated stage text that hold one stub's code, so that a
// compiler message can name the stub and its own line (StubMetadata::codeLines).
struct SourceStubSpan {
    int firstLine = 0; // 1-based line of the stage text with the stub's first code line
    int lineCount = 0;
    std::weak_ptr<Node> stub; // a StubNode
};

// Both stage texts of one program and what a pass must feed before drawing,
// each list in declaration order. Keeps the nodes it names alive.
struct ShaderSource {
    std::vector<SourceUniform> uniforms;
    std::vector<SourceSampler> samplers;
    std::vector<SourceBuffer> buffers;
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<SourceStubSpan> vertexSpans;
    std::vector<SourceStubSpan> fragmentSpans;
};
