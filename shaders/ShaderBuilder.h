#pragma once

#include "shaders/ShaderSource.h"
#include "shaders/ShaderTypes.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Node;
class StubNode;

// Turns a vertex stub and a fragment stub, with everything connected to their
// parameters, into the GLSL of both stages. Every stub becomes one function;
// main calls them in dependency order. Connected values, textures and buffers
// become members of the block "Uniforms", sampler uniforms and storage blocks
// shared by both stages. Both stages start with the library stub "uber".
class ShaderBuilder {
public:
    // Null when either node is missing. A build that fails part-way still
    // returns a source; its texts stop where the failure happened, or are
    // empty when they would pass ShaderLimits::MaxShaderSourceBytes.
    static std::shared_ptr<ShaderSource> FromStubs(const std::shared_ptr<StubNode>& vertexStub,
                                                   const std::shared_ptr<StubNode>& fragmentStub);

    // "sampler2DMS" or "sampler2DShadow" when a flag is set, else the GLSL
    // word of the type; "UNKNOWN_TYPE" (logged) for types GLSL cannot take here.
    static std::string GetParamTypeString(ParamType type, bool multisample = false, bool shadow = false);

    struct InterfaceVariable {
        ValueType type = ValueType::Float;
        std::string name;
        int location = -1; // 0 to 3 for "GBufferTargetA" to "GBufferTargetD"
    };
    struct StubReference {
        std::string variableName; // "_var_N"
        std::string functionName; // "_func_N"
        ParamType returns = ParamType::Void;
    };
    struct ValueReference {
        std::string name; // "_uniform_N", "_sampler_N" or "_buffer_N"
        ParamType kind = ParamType::Invalid;
    };
    struct Stage {
        std::vector<std::shared_ptr<Node>> dependencies; // post-order; stubs after what they read
        std::map<const Node*, std::shared_ptr<StubReference>> stubReferences;
        bool isVertex = false;
        std::vector<std::string> defines;
        std::string text;
        std::vector<SourceStubSpan> spans;
        // Line feeds in text[0, countedBytes), counted as the text grows.
        size_t countedBytes = 0;
        int countedLines = 0;
        std::map<std::string, std::shared_ptr<InterfaceVariable>> inputMap;
        std::vector<std::shared_ptr<InterfaceVariable>> outputList;
    };

    ShaderBuilder(const std::shared_ptr<StubNode>& vertexStub, const std::shared_ptr<StubNode>& fragmentStub);

private:
    // Value, texture and buffer nodes met by the walks, numbered in the order
    // they were first met so that the generated text is the same on every run.
    struct ReferenceMap {
        std::map<const Node*, std::shared_ptr<ValueReference>> byNode;
        std::vector<std::shared_ptr<Node>> order;

        void Add(const std::shared_ptr<Node>& node, ParamType kind);
        const std::string& NameOf(const Node* node) const;
    };

    void CollectDependencies(Stage& stage, const std::shared_ptr<StubNode>& root);
    void TraverseDependencies(const std::shared_ptr<Node>& node, Stage& stage,
                              std::set<const Node*>& visited);
    void AddGlobalsToDependencies(Stage& stage);
    void AssignNames();
    void AddParameterValues();
    void GenerateStage(Stage& stage);
    void CollectInputsAndOutputs(const StubNode& stub, Stage& stage);
    void GenerateHeader(Stage& stage);
    void GenerateInputInterface(Stage& stage);
    void GenerateSourceFunctions(Stage& stage);
    void GenerateMain(Stage& stage);
    // Fails the build, emptying both texts, when both texts and adding more
    // bytes would pass ShaderLimits::MaxShaderSourceBytes.
    void CheckSourceSize(size_t adding);
    std::shared_ptr<ShaderSource> CreateSource();

    Stage vertexStage;
    Stage fragmentStage;
    ReferenceMap valueRefs;
    ReferenceMap textureRefs;
    ReferenceMap bufferRefs;
    std::set<int> globalUniformsSeen;
    std::set<int> globalSamplersSeen;
    std::vector<SourceUniform> uniforms;
    std::vector<SourceSampler> samplers;
    std::vector<SourceBuffer> buffers;
};
