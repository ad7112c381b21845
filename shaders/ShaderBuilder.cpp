/*
 * Generates the GLSL text of a vertex and a fragment program from two stub graphs. The constructor
 * runs fixed steps in order: each stage's graph is walked depth first (the library's uber stub,
 * then the root) into an ordered dependency list; the global uniforms and samplers those stubs
 * declare are added; stubs and value nodes are numbered; value nodes become uniform, sampler and
 * buffer entries; and each stage's text is written. The reference maps and the uniform, sampler
 * and buffer lists are shared by both stages, so a node used in both gets one name and one
 * declaration. Any failing step throws, which ends the build, and CreateSource moves what was
 * built into a ShaderSource.
 */
#include "shaders/ShaderBuilder.h"

#include "gfx/DriverQuirks.h"
#include "graph/DepthFirst.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "shaders/BufferNode.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/ShaderLimits.h"
#include "shaders/StubNode.h"
#include "system/Log.h"
#include "system/LogPlace.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

namespace {

// Raised by a failing step after it logged its reason; the constructor
// catches it (and the lookups' out_of_range) and abandons the build.
struct BuildFailure : std::runtime_error {
    BuildFailure() : std::runtime_error("shader build failed") {}
};

const char* GetValueTypeString(ValueType type) {
    const GLSLType* row = FindGLSLType(ToParamType(type), SamplerKind::None);
    // A type with no row, or whose row has no value type, is written as the word INVALID TYPE.
    return row && HasValueType(row->param) ? row->word : "INVALID TYPE";
}

// How a stub reaches the array of a storage block the builder declared.
std::string StorageArray(const std::string& blockName) {
    // With the quirk, the array sits behind an instance name: block _buffer_1 is reached as
    // _buffer_1_block._buffer_1_items, otherwise as _buffer_1_items. GenerateHeader declares the
    // blocks to match.
    if (TheDriverQuirks.storageBlocksNeedInstanceName) {
        return blockName + "_block." + blockName + "_items";
    }
    return blockName + "_items";
}

// What a non-stub node supplies to a parameter.
ParamType ClassifyNode(const Node* node) {
    // A node that matches none of these tests is Invalid, and TraverseDependencies files it with
    // the value uniforms.
    if (dynamic_cast<const ValueNode<float>*>(node)) {
        return ParamType::Float;
    }
    if (dynamic_cast<const ValueNode<Vec2>*>(node)) {
        return ParamType::Vec2;
    }
    if (dynamic_cast<const ValueNode<Vec3>*>(node)) {
        return ParamType::Vec3;
    }
    if (dynamic_cast<const ValueNode<Vec4>*>(node)) {
        return ParamType::Vec4;
    }
    if (dynamic_cast<const ValueNode<Matrix>*>(node)) {
        return ParamType::Mat4;
    }
    if (dynamic_cast<const ValueNode<TexturePtr>*>(node)) {
        return ParamType::Sampler;
    }
    if (dynamic_cast<const BufferNode*>(node)) {
        return ParamType::Buffer;
    }
    return ParamType::Invalid;
}

// The four G-buffer target names map to locations 0 to 3, e.g. GBufferTargetC to 2. Any other
// output gets -1 and is declared without a layout qualifier.
int OutputLocation(const std::string& name) {
    static const char* const targets[] = {"GBufferTargetA", "GBufferTargetB", "GBufferTargetC",
                                          "GBufferTargetD"};
    for (int i = 0; i < 4; ++i) {
        if (name == targets[i]) {
            return i;
        }
    }
    return -1;
}

// Null for every node that is not a stub. Most passes use it to skip the value nodes in a
// dependency list.
StubNode* AsStub(const std::shared_ptr<Node>& node) {
    return dynamic_cast<StubNode*>(node.get());
}

} // namespace

void ShaderBuilder::ReferenceMap::Add(const std::shared_ptr<Node>& node, ParamType kind) {
    // A node already present keeps its first kind and its place, so each node gets exactly one
    // entry and, later, one name.
    if (byNode.count(node.get()) != 0) {
        return;
    }
    auto reference = std::make_shared<ValueReference>();
    reference->kind = kind;
    byNode[node.get()] = reference;
    // order keeps nodes in first-seen order, which is the order AssignNames numbers them in and
    // AddParameterValues declares them in.
    order.push_back(node);
}

const std::string& ShaderBuilder::ReferenceMap::NameOf(const Node* node) const {
    // at throws out_of_range for a node that was never added; the constructor's catch then ends
    // the build.
    return byNode.at(node)->name;
}

std::shared_ptr<ShaderSource> ShaderBuilder::FromStubs(const std::shared_ptr<StubNode>& vertexStub,
                                                       const std::shared_ptr<StubNode>& fragmentStub) {
    // Tested here because the constructor reads both stubs' metadata without a null test.
    if (!vertexStub) {
        LOG_ERROR("vertex stub is nullptr");
        return nullptr;
    }
    if (!fragmentStub) {
        LOG_ERROR("fragment stub is nullptr");
        return nullptr;
    }
    ShaderBuilder builder(vertexStub, fragmentStub);
    // CreateSource runs whether or not the build succeeded; after a failure the texts and lists
    // hold whatever the steps had made by then, or nothing when the size check cleared them.
    return builder.CreateSource();
}

ShaderBuilder::ShaderBuilder(const std::shared_ptr<StubNode>& vertexStub,
                             const std::shared_ptr<StubNode>& fragmentStub) {
    // Set before any step, because the header and input interface branch on it.
    vertexStage.isVertex = true;
    const StubMetadata* vertexMetadata = vertexStub->GetMetadata();
    const StubMetadata* fragmentMetadata = fragmentStub->GetMetadata();
    // Returning here skips every step, so the builder's lists and texts stay empty.
    if (!vertexMetadata) {
        LOG_ERROR("Vertex stub has no metadata.");
        return;
    }
    if (!fragmentMetadata) {
        LOG_ERROR("Fragment stub has no metadata.");
        return;
    }
    LOG_INFO("Analyzing stubs, vs: '%s', fs: '%s' ...", vertexMetadata->name.c_str(),
             fragmentMetadata->name.c_str());
    // Copied now: the walks update the nodes, which may replace their metadata.
    const std::string vertexName = vertexMetadata->name;
    const std::string fragmentName = fragmentMetadata->name;

    // The order is needed: names need both complete dependency lists, parameter values need the
    // names, and generation needs all of them. The vertex text is written first, so the size check
    // counts it while the fragment text grows.
    try {
        CollectDependencies(vertexStage, vertexStub);
        CollectDependencies(fragmentStage, fragmentStub);
        AddGlobalsToDependencies(vertexStage);
        AddGlobalsToDependencies(fragmentStage);
        AssignNames();
        AddParameterValues();
        LOG_INFO("Building vertex shader source for '%s'...", vertexName.c_str());
        GenerateStage(vertexStage);
        LOG_INFO("Building fragment shader source for '%s'...", fragmentName.c_str());
        GenerateStage(fragmentStage);
    } catch (const std::exception&) {
        LogPlaceScope restating({.restates = true});
        LOG_ERROR("Shader source creation failed");
    }
}

void ShaderBuilder::CollectDependencies(Stage& stage, const std::shared_ptr<StubNode>& root) {
    if (!TheShaderLibrary) {
        // Thrown as out_of_range, which the constructor's catch also takes.
        throw std::out_of_range("no shader library");
    }
    // The uber stub is walked into every stage before the root, so its code and its call come
    // first in each stage's main.
    std::shared_ptr<StubNode> uber = TheShaderLibrary->Get("uber");
    if (!uber) {
        throw BuildFailure();
    }
    std::set<const Node*> uberVisited;
    TraverseDependencies(uber, stage, uberVisited);
    std::set<const Node*> rootVisited;
    TraverseDependencies(root, stage, rootVisited);
}

void ShaderBuilder::TraverseDependencies(const std::shared_ptr<Node>& root, Stage& stage,
                                         std::set<const Node*>& visited) {
    // A stub whose parameters are being walked, in the order of its table.
    struct Frame {
        std::shared_ptr<Node> node;
        StubNode::ParamSlotMap::const_iterator next;
        StubNode::ParamSlotMap::const_iterator end;
    };
    // Depth first, post-order, with a stack of our own: a chain of stubs may
    // be far deeper than the call stack could recurse through.
    std::vector<Frame> stack;
    // Entering a node: a stub is updated and its parameters walked; any other
    // node is complete at once.
    auto enter = [&](const std::shared_ptr<Node>& node) -> std::optional<Frame> {
        // Marked when entered, before its parameters are walked, so an input that leads back to a
        // stub still on the stack is skipped rather than entered again.
        visited.insert(node.get());
        if (StubNode* stub = AsStub(node)) {
            // Updated before its metadata is read, since updating may replace that metadata.
            stub->Update();
            const StubMetadata* metadata = stub->GetMetadata();
            if (!metadata) {
                // Its text never analysed with a name: there is nothing to emit.
                LogPlaceScope restating({.restates = true});
                LOG_ERROR("Can't build shader source.");
                throw BuildFailure();
            }
            auto reference = std::make_shared<StubReference>();
            reference->returns = metadata->returns;
            // Only the return type is known here; AssignNames fills in the variable and function
            // names later.
            stage.stubReferences[node.get()] = reference;
            const StubNode::ParamSlotMap& slots = stub->GetParamSlots();
            return Frame{node, slots.begin(), slots.end()};
        }
        const ParamType kind = ClassifyNode(node.get());
        if (kind == ParamType::Sampler) {
            textureRefs.Add(node, kind);
        } else if (kind == ParamType::Buffer) {
            bufferRefs.Add(node, kind);
        } else {
            valueRefs.Add(node, kind);
        }
        // A non-stub has no inputs, so it is listed at once, before the stub that reached it; Add
        // above ignores a node the other stage already filed.
        stage.dependencies.push_back(node);
        return std::nullopt;
    };

    auto nextParameter = [&](Frame& frame) -> std::optional<Frame> {
        while (frame.next != frame.end) {
            const auto& [parameter, slot] = *frame.next;
            // Advanced before a child can be returned, so the walk goes on with the following
            // parameter once the child's frame is done.
            ++frame.next;
            // A parameter of type void or of an unknown type has no slot and
            // counts as unconnected.
            std::shared_ptr<Node> input = slot ? slot->GetNode() : nullptr;
            if (!input) {
                // The stub with the open parameter, for whoever wants to name it.
                LogPlaceScope place({.node = frame.node.get(), .openParameter = parameter->name.c_str()});
                LOG_WARNING("Incomplete shader graph.");
                throw BuildFailure();
            }
            // A sampler parameter fed by a texture node that holds a texture adds a define, e.g.
            // tex_CONNECTED for a parameter named tex; an empty texture adds none, so stub code
            // can test which case it has.
            if (parameter->type == ParamType::Sampler) {
                auto* texture = dynamic_cast<ValueNode<TexturePtr>*>(input.get());
                if (texture && *texture->GetValue()) {
                    stage.defines.push_back(parameter->name + "_CONNECTED");
                }
            }
            // An input already visited is not entered again, but its sampler define above is still
            // added, once for each parameter that uses it.
            if (visited.count(input.get()) == 0) {
                // A stub child hands back its new frame to be pushed; a non-stub is finished
                // inside enter, and the loop goes on to the next parameter.
                if (std::optional<Frame> child = enter(input)) {
                    return child;
                }
            }
        }
        return std::nullopt;
    };
    // A non-stub root is finished inside enter and leaves the stack empty.
    if (std::optional<Frame> top = enter(root)) {
        stack.push_back(std::move(*top));
    }
    // Each stub is appended only when its frame is done, after all of its inputs, so every stub's
    // inputs come before it in the list and in main.
    WalkDepthFirst(stack, nextParameter,
                   [&](Frame& done, Frame*) { stage.dependencies.push_back(std::move(done.node)); });
}

void ShaderBuilder::AddGlobalsToDependencies(Stage& stage) {
    // Stubs are visited in dependency order, so globals are declared in the order their first user
    // was reached.
    for (const std::shared_ptr<Node>& node : stage.dependencies) {
        const StubNode* stub = AsStub(node);
        if (!stub) {
            continue;
        }
        const StubMetadata* metadata = stub->GetMetadata();
        if (!metadata) {
            LogPlaceScope restating({.restates = true});
            LOG_ERROR("Can't build shader source.");
            throw BuildFailure();
        }
        for (const StubGlobalUniform& global : metadata->globalUniforms) {
            // The seen sets are shared by both stages: a global used in vertex and fragment code
            // is declared once, under the name of its first declaration.
            if (globalUniformsSeen.insert(global.globalIndex).second) {
                // No node and the table's index: these values come from the engine's global table,
                // not from a graph node, unlike the parameter uniforms added later with
                // ParameterUniformIndex.
                uniforms.push_back({global.name, nullptr, global.globalIndex, global.type});
            }
        }
        for (const StubGlobalSampler& global : metadata->globalSamplers) {
            if (globalSamplersSeen.insert(global.globalIndex).second) {
                samplers.push_back(
                    {global.name, nullptr, global.globalIndex, global.multisample, global.shadow});
            }
        }
    }
}

void ShaderBuilder::AssignNames() {
    for (Stage* stage : {&vertexStage, &fragmentStage}) {
        // Numbering restarts in each stage and counts stubs only, e.g. dependencies [value, stubA,
        // value, stubB] give stubA _var_1 and _func_1 and stubB _var_2 and _func_2. Each stage has
        // its own text, so the other stage may use the same names.
        int number = 0;
        for (const std::shared_ptr<Node>& node : stage->dependencies) {
            if (!AsStub(node)) {
                continue;
            }
            ++number;
            StubReference& reference = *stage->stubReferences.at(node.get());
            reference.variableName = "_var_" + std::to_string(number);
            reference.functionName = "_func_" + std::to_string(number);
        }
    }
    // Value, texture and buffer names are counted across both stages in first-seen order
    // (_uniform_1, _uniform_2 and so on), because the three maps and their declarations are
    // shared.
    auto number = [](ReferenceMap& references, const char* prefix) {
        int n = 0;
        for (const std::shared_ptr<Node>& node : references.order) {
            references.byNode.at(node.get())->name = prefix + std::to_string(++n);
        }
    };
    number(valueRefs, "_uniform_");
    number(textureRefs, "_sampler_");
    number(bufferRefs, "_buffer_");
}

void ShaderBuilder::AddParameterValues() {
    for (const std::shared_ptr<Node>& node : valueRefs.order) {
        const ValueReference& reference = *valueRefs.byNode.at(node.get());
        // Only float to mat4 nodes reach here through the parameter slots;
        // anything else gets a type no GLSL word exists for.
        const ValueType type =
            HasValueType(reference.kind) ? ToValueType(reference.kind) : static_cast<ValueType>(-1);
        // Appended after the globals, so the globals come first in the Uniforms block.
        uniforms.push_back({reference.name, node, ParameterUniformIndex, type});
    }
    for (const std::shared_ptr<Node>& node : textureRefs.order) {
        samplers.push_back({textureRefs.NameOf(node.get()), node, ParameterSamplerIndex, false, false});
    }
    for (const std::shared_ptr<Node>& node : bufferRefs.order) {
        buffers.push_back({bufferRefs.NameOf(node.get()), node});
    }
}

void ShaderBuilder::GenerateStage(Stage& stage) {
    // Interface variables are gathered from every stub before any text is written, because the
    // header declares them.
    for (const std::shared_ptr<Node>& node : stage.dependencies) {
        if (const StubNode* stub = AsStub(node)) {
            CollectInputsAndOutputs(*stub, stage);
        }
    }
    GenerateHeader(stage);
    // The header is checked on its own. Each stub's code is checked before it is appended, and the
    // finished stage is checked once more.
    CheckSourceSize(0);
    GenerateSourceFunctions(stage);
    GenerateMain(stage);
    CheckSourceSize(0);
}

void ShaderBuilder::CheckSourceSize(size_t adding) {
    // Every stub's code is written once per stage that reaches it, so a graph
    // of a few stubs near their own size limit could make gigabytes of text.
    const size_t size = vertexStage.text.size() + fragmentStage.text.size() + adding;
    if (size > ShaderLimits::MaxShaderSourceBytes) {
        LOG_ERROR("The generated shader source would be at least %zu bytes, over the limit of %zu bytes",
                  size, ShaderLimits::MaxShaderSourceBytes);
        // Even a text that is complete must not reach the compiler.
        vertexStage.text.clear();
        fragmentStage.text.clear();
        throw BuildFailure();
    }
}

void ShaderBuilder::CollectInputsAndOutputs(const StubNode& stub, Stage& stage) {
    const StubMetadata* metadata = stub.GetMetadata();
    if (!metadata) {
        LogPlaceScope restating({.restates = true});
        LOG_ERROR("Can't build shader source.");
        throw BuildFailure();
    }
    for (const StubVariable& input : metadata->inputs) {
        // Inputs are keyed by name: stubs reading the same input share one declaration, with the
        // type of the first stub.
        if (stage.inputMap.count(input.name) == 0) {
            stage.inputMap[input.name] =
                std::make_shared<InterfaceVariable>(InterfaceVariable{input.type, input.name, -1});
        }
    }
    // Outputs stay a list in dependency order, each with its G-buffer location or -1.
    for (const StubVariable& output : metadata->outputs) {
        stage.outputList.push_back(std::make_shared<InterfaceVariable>(
            InterfaceVariable{output.type, output.name, OutputLocation(output.name)}));
    }
}

void ShaderBuilder::GenerateHeader(Stage& stage) {
    std::string& text = stage.text;
    // In GLSL the version line must come first; the stage define after it lets stub code tell the
    // two stages apart.
    text += "#version 430 core\n";
    text += stage.isVertex ? "#define VERTEX_SHADER\n" : "#define FRAGMENT_SHADER\n";
    GenerateInputInterface(stage);

    for (const std::shared_ptr<InterfaceVariable>& output : stage.outputList) {
        if (output->location >= 0) {
            text += "layout (location = " + std::to_string(output->location) + ") ";
        }
        text += std::string("out ") + GetValueTypeString(output->type) + " " + output->name + ";\n";
    }

    // GLSL has no empty blocks: a program without uniforms simply has no
    // "Uniforms" block, which reflection reports as an empty member list.
    if (!uniforms.empty()) {
        // Both stages write the same uniform list, so their blocks match member for member. The
        // shared layout gives the members the same offsets whichever members a stage uses.
        text += "layout(shared) uniform Uniforms {\n";
        for (const SourceUniform& uniform : uniforms) {
            text += std::string("  ") + GetValueTypeString(uniform.type) + " " + uniform.name + ";\n";
        }
        text += "};\n";
    }

    // Every sampler, global or parameter, is declared in both stages.
    for (const SourceSampler& sampler : samplers) {
        text += "uniform " + GetParamTypeString(ParamType::Sampler, sampler.multisample, sampler.shadow) +
                " " + sampler.name + ";\n";
    }
    // With the driver quirk each block has an instance name, and stubs reach
    // the array through it (StorageArray).
    for (const SourceBuffer& buffer : buffers) {
        // Under std140 each vec4 item takes 16 bytes.
        text += "layout(std140) buffer " + buffer.name + " {\n";
        text += "  vec4 " + buffer.name + "_items[];\n";
        text += TheDriverQuirks.storageBlocksNeedInstanceName ? "} " + buffer.name + "_block;\n" : "};\n";
    }

    // One global variable for each stub with a return value: main assigns it, and stubs that take
    // this stub as input read it through their parameter define.
    for (const std::shared_ptr<Node>& node : stage.dependencies) {
        if (!AsStub(node)) {
            continue;
        }
        const StubReference& reference = *stage.stubReferences.at(node.get());
        if (reference.returns != ParamType::Void) {
            text += GetParamTypeString(reference.returns) + " " + reference.variableName + ";\n";
        }
    }
    // Placed after the declarations and before any stub code, so every stub sees these defines.
    for (const std::string& define : stage.defines) {
        text += "#define " + define + "\n";
    }
}

void ShaderBuilder::GenerateInputInterface(Stage& stage) {
    std::string& text = stage.text;
    if (stage.isVertex) {
        // Vertex inputs are the mesh attributes, fixed for every program.
        for (const auto& [name, variable] : stage.inputMap) {
            // Inputs found in vertex stubs are only warned about and never declared.
            LOG_WARNING("Unnecessary attribute definition in vertex shader: %s", name.c_str());
        }
        text += "layout(location = 0) in vec3 aPosition;\n";
        text += "layout(location = 1) in vec2 aTexCoord;\n";
        text += "layout(location = 2) in vec3 aNormal;\n";
        text += "layout(location = 3) in vec3 aTangent;\n";
        return;
    }
    // Fragment inputs are the gathered stub inputs, one declaration per name.
    for (const auto& [name, variable] : stage.inputMap) {
        text += std::string("in ") + GetValueTypeString(variable->type) + " " + name + ";\n";
    }
}

void ShaderBuilder::GenerateSourceFunctions(Stage& stage) {
    std::string& text = stage.text;
    for (const std::shared_ptr<Node>& node : stage.dependencies) {
        const StubNode* stub = AsStub(node);
        if (!stub) {
            continue;
        }
        // Dereferenced without a test: CollectInputsAndOutputs has already thrown for any stub in
        // this stage that lacks metadata.
        const StubMetadata& metadata = *stub->GetMetadata();
        const StubReference& reference = *stage.stubReferences.at(node.get());
        text += "\n";
        // Each parameter becomes a macro naming its source, e.g. a parameter color fed by the
        // second value node gives "#define color _uniform_2", and one fed by a stub gives that
        // stub's _var_ name.
        for (const StubParameter& parameter : metadata.params) {
            Slot* slot = stub->GetParamSlot(parameter);
            std::shared_ptr<Node> input = slot ? slot->GetNode() : nullptr;
            if (!input) {
                LogPlaceScope place({.node = node.get()});
                LOG_ERROR("Parameter not connected");
                throw BuildFailure();
            }
            std::string value;
            // The parameter's type picks the map for samplers and buffers; for other inputs, being
            // a stub or not picks it.
            if (parameter.type == ParamType::Sampler) {
                value = textureRefs.NameOf(input.get());
            } else if (parameter.type == ParamType::Buffer) {
                value = StorageArray(bufferRefs.NameOf(input.get()));
            } else if (AsStub(input)) {
                value = stage.stubReferences.at(input.get())->variableName;
            } else {
                value = valueRefs.NameOf(input.get());
            }
            text += "#define " + parameter.name + " " + value + "\n";
        }
        // SHADER stands for the function header, e.g. "vec4 _func_3()", so stub code written after
        // SHADER becomes this stub's function.
        text +=
            "#define SHADER " + GetParamTypeString(reference.returns) + " " + reference.functionName + "()\n";
        // Checked with the code's size before the code is appended.
        CheckSourceSize(metadata.code.size());
        // Only the newlines added since the last count are counted, so each stage's text is
        // scanned once; countedLines is then the number of lines before this stub's code.
        stage.countedLines += static_cast<int>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(stage.countedBytes), text.end(), '\n'));
        stage.countedBytes = text.size();
        stage.spans.push_back({stage.countedLines + 1, static_cast<int>(metadata.codeLines.size()), node});
        text += metadata.code;
        // Undefining after every stub lets the next stub use the same parameter names and SHADER
        // again.
        text += "#undef SHADER\n";
        for (const StubParameter& parameter : metadata.params) {
            text += "#undef " + parameter.name + "\n";
        }
    }
}

void ShaderBuilder::GenerateMain(Stage& stage) {
    std::string& text = stage.text;
    text += "\n";
    text += "void main() {\n";
    // Calls follow dependency order, so every stub's input variables are assigned before the stub
    // runs.
    for (const std::shared_ptr<Node>& node : stage.dependencies) {
        if (!AsStub(node)) {
            continue;
        }
        const StubReference& reference = *stage.stubReferences.at(node.get());
        text += "  ";
        if (reference.returns != ParamType::Void) {
            text += reference.variableName + " = ";
        }
        text += reference.functionName + "();\n";
    }
    text += "}\n";
}

std::shared_ptr<ShaderSource> ShaderBuilder::CreateSource() {
    // The builder's lists and texts are moved out, so a builder yields one source.
    auto source = std::make_shared<ShaderSource>();
    source->uniforms = std::move(uniforms);
    source->samplers = std::move(samplers);
    source->buffers = std::move(buffers);
    source->vertexSource = std::move(vertexStage.text);
    source->fragmentSource = std::move(fragmentStage.text);
    source->vertexSpans = std::move(vertexStage.spans);
    source->fragmentSpans = std::move(fragmentStage.spans);
    return source;
}

std::string ShaderBuilder::GetParamTypeString(ParamType type, bool multisample, bool shadow) {
    const GLSLType* row = nullptr;
    // Multisample wins over shadow. With neither, a sampler takes the plain sampler row and any
    // other type the row with no sampler kind.
    if (multisample) {
        row = FindGLSLType(ParamType::Sampler, SamplerKind::Multisample);
    } else if (shadow) {
        row = FindGLSLType(ParamType::Sampler, SamplerKind::Shadow);
    } else {
        row = FindGLSLType(type, type == ParamType::Sampler ? SamplerKind::Plain : SamplerKind::None);
    }
    // A row that exists but is not declared counts as unhandled too, and is logged with the type's
    // number.
    if (row && row->declared) {
        return std::string(row->word);
    }
    LOG_ERROR("Unhandled type: %d", static_cast<int>(type));
    return "UNKNOWN_TYPE";
}
