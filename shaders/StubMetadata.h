#pragma once

#include "shaders/ShaderTypes.h"

#include <string>
#include <vector>

struct StubParameter {
    ParamType type = ParamType::Invalid; // Invalid when the declared type word was unknown
    std::string name;
};

struct StubVariable {
    ValueType type = ValueType::Float;
    std::string name;
};

struct StubGlobalUniform {
    ValueType type = ValueType::Float;
    std::string name;
    int globalIndex = -1; // value in the engine's global uniform table
};

struct StubGlobalSampler {
    std::string name;
    int globalIndex = -1;     // value in the engine's global sampler table
    bool multisample = false; // declared as sampler2DMS
    bool shadow = false;      // declared as sampler2DShadow
};

// What the analyzer learnt from one stub text. Every list keeps declaration order.
struct StubMetadata {
    std::string name;
    ParamType returns = ParamType::Void;
    std::string code; // every code line, each followed by one line feed
    // The line of the stub's text each code line stands on, 1-based, counting
    // a line feed, a carriage return or the pair as one line break (as an
    // editor does): what a compiler message about the generated code maps back to.
    std::vector<int> codeLines;
    // Never changed after analysis: stub nodes key their parameter slots by the
    // address of these records, and contiguous storage makes that order the
    // declaration order.
    std::vector<StubParameter> params;
    std::vector<StubGlobalUniform> globalUniforms;
    std::vector<StubGlobalSampler> globalSamplers;
    std::vector<StubVariable> inputs;
    std::vector<StubVariable> outputs;
};
