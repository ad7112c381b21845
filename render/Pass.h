#pragma once

#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "graph/Node.h"
#include "graph/TypedSlot.h"
#include "graph/ValueNode.h"
#include "graph/ValueSlot.h"
#include "render/FluidPassHooks.h"
#include "shaders/ShaderSource.h"
#include "shaders/StubNode.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Buffer;
struct GlobalShaderParameters;
struct ObjectGlobals;

// "Face mode" and "Blending" are three-way switches: above the high threshold,
// between the two, or at or below the low one. Single-precision constants,
// compared strictly greater.
constexpr float PassSwitchLow = 0.333f;
constexpr float PassSwitchHigh = 0.666f;
// CullBack above the high threshold, NoCulling between, CullFront below.
FaceMode FaceModeFromValue(float value);
// None above the high threshold, Additive between, Alpha below.
BlendMode BlendModeFromValue(float value);

// "Pass": one GPU program built from a vertex and a fragment stub, and the
// render state it is drawn with. The source is rebuilt when a stub slot
// changes and compiled lazily at the next Update; parameter values are copied
// into the uniform block at every Apply, so changing them rebuilds nothing.
class Pass : public Node {
public:
    // Bytes of the uniform staging area; a program whose block "Uniforms" is
    // larger is refused.
    static constexpr int UniformStagingSize = 4096;

    Pass();
    ~Pass() override;

    // For live editing (the windowed player): while on, a rebuilt program
    // that fails to compile or is refused leaves the pass drawing with its
    // last good program instead of none. Off by default.
    static void KeepLastGoodProgram(bool keep);

    // Compiles the current source into the program and pairs the program's
    // reflected uniforms, samplers and storage blocks with the source entries.
    void Operate() override;
    void HandleMessage(const NodeMessage& message) override;

    // Remakes the source from the two stub slots and makes the next Update
    // compile it. No source (and no program) while a stub slot is empty.
    void RebuildSource();
    // Callers draw only when this holds.
    bool HasProgram() const { return program != nullptr; }
    // Prepares GL for one draw: compiles if needed, sets the render state,
    // runs the fluid hooks (which may write textures into globals), uploads
    // the uniform block, binds textures and storage buffers. Nothing is
    // unbound afterwards. Does nothing and returns false without a program,
    // or when a fluid it draws into has no textures: the caller then draws
    // nothing.
    bool Apply(GlobalShaderParameters* globals);
    // The same for a drawable: its own matrices over the record it shares;
    // the fluid hooks write into a copy of that record (ObjectGlobals::Change).
    bool Apply(ObjectGlobals& globals);

    const std::shared_ptr<ShaderSource>& GetSource() const { return source; }
    const std::shared_ptr<ShaderProgram>& GetProgram() const { return program; }
    const std::shared_ptr<Buffer>& GetUniformBuffer() const { return uniformBuffer; }
    // The node's name, or the two stubs' names when it has none; for log lines.
    std::string Describe() const;

    TypedSlot<StubNode> vertexShader{this, "Vertex shader", {.meaning = "the vertex stub"}};
    TypedSlot<StubNode> fragmentShader{this, "Fragment shader", {.meaning = "the fragment stub"}};
    // Not an input: it makes the pass a dependant of the library's "uber",
    // so that a change of that text rebuilds the source.
    TypedSlot<StubNode> uberShader{this, "Uber Shader", {.input = false, .named = false}};
    ValueSlot<float> faceMode{
        this,
        "Face mode",
        {.meaning =
             "0 to 0.333 (the default) draws the side of each triangle that winds clockwise on screen, the "
             "outside of the engine's meshes; above 0.333 both sides; above 0.666 the other side"}};
    ValueSlot<float> blending{
        this, "Blending", {.meaning = "above 0.666 none, above 0.333 additive, else alpha blending"}};
    TypedSlot<FluidPassHooks> fluidSource{
        this,
        "Fluid source",
        {.multi = true,
         .meaning = "the fluid whose textures (`gFluidColor`, …) the pass reads; the first one counts"}};
    TypedSlot<FluidPassHooks> fluidColorTarget{
        this,
        "Fluid color target",
        {.multi = true, .meaning = "the fluid whose dye the pass draws into (fluid walk)"}};
    TypedSlot<FluidPassHooks> fluidVelocityTarget{
        this,
        "Fluid velo target",
        {.multi = true, .meaning = "the fluid whose velocity the pass draws into (fluid walk)"}};

    // faceMode and blendMode are set by every Apply from "Face mode" and
    // "Blending", which are read again after any message reaches the pass.
    RenderState renderState;

    // The class of a binding's parameter node is looked up once, when the
    // program is paired with its source; each Apply then reads the node
    // directly (the node's class cannot change while the binding holds it).
    using ValueReader = const void* (*)(Node& node);
    struct UniformBinding {
        SourceUniform entry;
        UniformInfo member;
        // Reads entry.node's value as entry.type; null when the node produces no such value.
        ValueReader read = nullptr;
    };
    struct SamplerBinding {
        SourceSampler entry;
        SamplerInfo sampler;
        // entry.node as a texture node; null when it is none.
        ValueNode<std::shared_ptr<Texture>>* textureNode = nullptr;
    };
    struct StorageBinding {
        SourceBuffer entry;
        StorageBlockInfo block;
        // entry.node as a buffer node; null when it is none.
        ValueNode<std::shared_ptr<Buffer>>* bufferNode = nullptr;
    };
    const std::vector<UniformBinding>& GetUniformBindings() const { return uniformBindings; }
    const std::vector<SamplerBinding>& GetSamplerBindings() const { return samplerBindings; }
    const std::vector<StorageBinding>& GetStorageBindings() const { return storageBindings; }

private:
    void BuildProgram();
    void BindProgramInterface(const ShaderProgram& built);
    // Reads whole, or object's matrices over its shared record when object
    // is given.
    bool ApplyPrepared(GlobalShaderParameters* whole, ObjectGlobals* object);
    void UploadUniforms(const GlobalShaderParameters& record, const ObjectGlobals* object);

    std::shared_ptr<ShaderSource> source;
    std::shared_ptr<ShaderProgram> program;
    // In the program's order. The entries are copies, so a source replaced
    // before the next compile never leaves them pointing at freed records.
    std::vector<UniformBinding> uniformBindings;
    // The position in this list is the texture unit.
    std::vector<SamplerBinding> samplerBindings;
    std::vector<StorageBinding> storageBindings;
    std::shared_ptr<Buffer> uniformBuffer;
    // Kept between calls: members the current values do not cover (none, for
    // programs built from a source) keep their last bytes rather than garbage.
    std::array<unsigned char, UniformStagingSize> staging{};
    // "Face mode" and "Blending" as last read; kept while no message has come
    // and neither is reached through a ghost (whose copy may change without one).
    FaceMode keptFaceMode = FaceMode::CullBack;
    BlendMode keptBlendMode = BlendMode::None;
    bool renderModesKept = false;
};
