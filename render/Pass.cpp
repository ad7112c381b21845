/*
 * Implements the Pass node. HandleMessage rebuilds the shader source when a stub slot changes, and
 * Operate compiles that source on the device; BuildProgram then pairs the program's reflected
 * uniforms, samplers and storage blocks with the source entries by name. Each Apply updates the
 * node and, if there is a program, sets the render state, runs the fluid hooks, copies global and
 * parameter values into the staging array, uploads it as the uniform block, and binds textures and
 * storage buffers. Face and blend modes are cached across Applies until a message other than
 * InfoChanged arrives. A process-wide flag set by KeepLastGoodProgram lets a failed rebuild fall
 * back to the previous program.
 */
#include "render/Pass.h"

#include "gfx/Buffer.h"
#include "gfx/GlobalShaderParameters.h"
#include "gfx/ObjectGlobals.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"
#include "shaders/BufferNode.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/ShaderLibrary.h"
#include "system/Log.h"
#include "system/LogPlace.h"
#include "system/ProfileHook.h"

#include <cstring>
#include <unordered_map>

LUMO_REGISTER_NODE_CLASS(Pass, "Pass", Pass)

FaceMode FaceModeFromValue(float value) {
    // The comparisons are strictly greater, so exactly 0.666 gives NoCulling and exactly 0.333
    // gives CullFront. A NaN fails both comparisons and also gives CullFront.
    if (value > PassSwitchHigh) {
        return FaceMode::CullBack;
    }
    if (value > PassSwitchLow) {
        return FaceMode::NoCulling;
    }
    return FaceMode::CullFront;
}

BlendMode BlendModeFromValue(float value) {
    // These are the same thresholds as face mode: 1 gives None, 0.5 gives Additive, and 0 or a NaN
    // gives Alpha.
    if (value > PassSwitchHigh) {
        return BlendMode::None;
    }
    if (value > PassSwitchLow) {
        return BlendMode::Additive;
    }
    return BlendMode::Alpha;
}

namespace {

// This is only reached through ReaderAs, which has already checked with dynamic_cast that the node
// is a ValueNode<T>, so the static_cast matches the node's real class.
template <typename T> const void* ReadValue(Node& node) {
    return static_cast<ValueNode<T>&>(node).GetValue();
}

// The reader of a node's value as the type, when the node produces it; else null.
template <typename T> Pass::ValueReader ReaderAs(Node& node) {
    // The dynamic_cast runs once per binding, when the program is paired. Per-draw reads then go
    // through the returned function pointer without any cast.
    return dynamic_cast<ValueNode<T>*>(&node) ? &ReadValue<T> : nullptr;
}

// A node that produces another value type yields null. UploadUniforms then leaves that member's
// staging bytes as they were.
Pass::ValueReader ReaderFor(Node& node, ValueType type) {
    switch (type) {
    case ValueType::Float:
        return ReaderAs<float>(node);
    case ValueType::Vec2:
        return ReaderAs<Vec2>(node);
    case ValueType::Vec3:
        return ReaderAs<Vec3>(node);
    case ValueType::Vec4:
        return ReaderAs<Vec4>(node);
    case ValueType::Mat4:
        return ReaderAs<Matrix>(node);
    }
    return nullptr;
}

// Only the front connection of the multi slot is used, and later ones are ignored. A connection
// that does not resolve to a FluidPassHooks gives null, the same as no connection.
FluidPassHooks* FirstFluid(const TypedSlot<FluidPassHooks>& slot) {
    if (slot.GetConnections().empty()) {
        return nullptr;
    }
    return dynamic_cast<FluidPassHooks*>(slot.GetConnections().front()->ResolvedNode());
}

// Pairs each reflected record with the source entry of the same name (the
// first entry of a name wins); a record without an entry is left out.
template <typename Entry, typename Record, typename Binding>
void Pair(const std::vector<Entry>& entries, const std::vector<Record>& records, std::vector<Binding>& out,
          const char* what, const std::string& pass) {
    // emplace does not overwrite an existing key, which is what makes the first entry of a name
    // win over later duplicates.
    std::unordered_map<std::string, const Entry*> byName;
    for (const Entry& entry : entries) {
        byName.emplace(entry.name, &entry);
    }
    // out is cleared on every pairing, so no binding of an earlier program survives into the new
    // one.
    out.clear();
    out.reserve(records.size());
    for (const Record& record : records) {
        auto found = byName.find(record.name);
        if (found == byName.end()) {
            LOG_WARNING("Pass %s: the program's %s \"%s\" has no entry in the shader source; it is skipped",
                        pass.c_str(), what, record.name.c_str());
            continue;
        }
        out.push_back(Binding{*found->second, record});
    }
}

} // namespace

Pass::Pass() : uniformBuffer(std::make_shared<Buffer>(-1)) {
    renderState.depthTest = true;
    if (!TheShaderLibrary) {
        LOG_ERROR("No shader library: the pass has no \"uber\" stub");
        return;
    }
    // Connecting the library's "uber" stub makes changes to that stub arrive as messages on
    // uberShader. If the library has no "uber", the slot stays empty and nothing is logged.
    if (std::shared_ptr<StubNode> uber = TheShaderLibrary->Get("uber")) {
        uberShader.Connect(uber);
    }
}

Pass::~Pass() = default;

std::string Pass::Describe() const {
    if (!GetName().empty()) {
        return "\"" + GetName() + "\"";
    }
    // For example, an unnamed pass with a vertex stub named 'a' and no fragment stub describes
    // itself as (vs 'a', fs none).
    auto stubName = [](const TypedSlot<StubNode>& slot) -> std::string {
        auto* stub = dynamic_cast<StubNode*>(slot.GetNode().get());
        if (!stub) {
            return "none";
        }
        const StubMetadata* metadata = stub->GetMetadata();
        return metadata ? "'" + metadata->name + "'" : "unnamed";
    };
    return "(vs " + stubName(vertexShader) + ", fs " + stubName(fragmentShader) + ")";
}

void Pass::HandleMessage(const NodeMessage& message) {
    // Any message except InfoChanged drops the cached face and blend modes, so the next
    // ApplyPrepared reads both slots again.
    if (message.type != MessageType::InfoChanged) {
        renderModesKept = false;
    }
    // Only connection and value changes go further. A change on a stub slot rebuilds the source,
    // and every such change is passed on as OutputChanged.
    if (message.type != MessageType::ConnectionChanged && message.type != MessageType::ValueChanged) {
        return;
    }
    if (message.slot == &vertexShader || message.slot == &fragmentShader || message.slot == &uberShader) {
        RebuildSource();
    }
    Notify(MessageType::OutputChanged, nullptr, nullptr);
}

void Pass::RebuildSource() {
    evaluated = false;
    source.reset();
    auto vertex = std::dynamic_pointer_cast<StubNode>(vertexShader.GetNode());
    auto fragment = std::dynamic_pointer_cast<StubNode>(fragmentShader.GetNode());
    // A pass is wired one stub at a time; half-wired is not a failure worth a
    // log line from the builder. Without a library (the engine shutting down
    // while documents still hold passes) nothing can be built.
    if (vertex && fragment && TheShaderLibrary) {
        source = ShaderBuilder::FromStubs(vertex, fragment);
    }
    // A program is dropped here only when no source could be made. Otherwise the old program
    // stays, and HasProgram stays true, until the next Update runs Operate.
    if (!source) {
        program.reset();
    }
}

namespace {
// A single flag is shared by every Pass in the process rather than kept per node; only Operate
// reads it.
bool keepLastGood = false;
} // namespace

void Pass::KeepLastGoodProgram(bool keep) {
    keepLastGood = keep;
}

void Pass::Operate() {
    // The bindings still pair the last good program with its own source's
    // entries, so it can go on drawing as it did.
    std::shared_ptr<ShaderProgram> lastGood = keepLastGood ? std::move(program) : nullptr;
    program.reset();
    // With no source the pass ends without a program, even if one was saved. The last good program
    // is restored only after a failed build.
    if (!source) {
        return;
    }
    BuildProgram();
    if (!program && lastGood) {
        LOG_INFO("Pass %s keeps drawing with its last good program", Describe().c_str());
        program = std::move(lastGood);
    }
}

void Pass::BuildProgram() {
    // Every early return below leaves program null, which is what lets Operate fall back to the
    // last good program.
    if (!TheDevice) {
        LOG_ERROR("Pass %s: no graphics device to build the program on", Describe().c_str());
        return;
    }
    LOG_INFO("Building shader program...");
    std::shared_ptr<ShaderProgram> built =
        TheDevice->CreateShaderFromSource(source->vertexSource.c_str(), source->fragmentSource.c_str());
    if (!built) {
        LogPlaceScope restating({.restates = true});
        LOG_ERROR("Missing shader compilation result.");
        return;
    }
    // A negative size is refused too, so Resize and the offset checks in UploadUniforms always see
    // 0..UniformStagingSize bytes. For example, a 4100-byte block is refused and a 4096-byte block
    // is accepted.
    if (built->uniformBlockSize < 0 || built->uniformBlockSize > UniformStagingSize) {
        LOG_ERROR("Pass %s: the uniform block \"Uniforms\" takes %d bytes, more than the %d the pass can "
                  "stage; the program is refused",
                  Describe().c_str(), built->uniformBlockSize, UniformStagingSize);
        return;
    }
    // Pairing runs against the current source before the program is stored. It is skipped for a
    // refused program, so the old bindings stay with the last good one.
    BindProgramInterface(*built);
    uniformBuffer->Resize(built->uniformBlockSize);
    program = std::move(built);
}

void Pass::BindProgramInterface(const ShaderProgram& built) {
    std::string pass = Describe();
    Pair(source->uniforms, built.uniforms, uniformBindings, "uniform", pass);
    Pair(source->samplers, built.samplers, samplerBindings, "sampler", pass);
    Pair(source->buffers, built.storageBlocks, storageBindings, "storage block", pass);
    for (UniformBinding& binding : uniformBindings) {
        // An entry without a node keeps a null reader. Its member is then filled only if the entry
        // names a global uniform.
        if (binding.entry.node) {
            binding.read = ReaderFor(*binding.entry.node, binding.entry.type);
        }
    }
    for (SamplerBinding& binding : samplerBindings) {
        // A node of any other class leaves the pointer null. Apply then binds the empty texture
        // for that unit, or makes no bind call for that storage block.
        binding.textureNode = dynamic_cast<ValueNode<std::shared_ptr<Texture>>*>(binding.entry.node.get());
    }
    for (StorageBinding& binding : storageBindings) {
        binding.bufferNode = dynamic_cast<ValueNode<std::shared_ptr<Buffer>>*>(binding.entry.node.get());
    }
}

void Pass::UploadUniforms(const GlobalShaderParameters& record, const ObjectGlobals* object) {
    const int blockSize = program->uniformBlockSize;
    for (const UniformBinding& binding : uniformBindings) {
        const int bytes = ValueTypeSize(binding.entry.type);
        const int offset = binding.member.offset;
        // Offsets come from the GL and lie inside the block; the check keeps
        // a surprising answer from writing past the staging area.
        if (bytes == 0 || offset < 0 || offset > blockSize - bytes) {
            continue;
        }
        const void* data = nullptr;
        // When object is given, global uniforms come from its own data, and record is not
        // consulted for them here.
        if (binding.entry.globalIndex < GlobalUniformCount) {
            data = object ? GlobalUniformData(*object, binding.entry.globalIndex)
                          : GlobalUniformData(record, binding.entry.globalIndex);
        } else if (binding.entry.globalIndex == ParameterUniformIndex && binding.entry.node) {
            // Each parameter node is brought up to date just before its value is read, once per
            // binding on every upload.
            binding.entry.node->Update();
            data = binding.read ? binding.read(*binding.entry.node) : nullptr;
        }
        if (data) {
            std::memcpy(staging.data() + offset, data, static_cast<size_t>(bytes));
        }
    }
    // The whole block is uploaded each time. Bytes no binding wrote keep what an earlier upload
    // left there, which is zeros before the first one.
    uniformBuffer->SetData(staging.data(), blockSize);
}

bool Pass::Apply(GlobalShaderParameters* globals) {
    ProfileScope span(ProfileSpan::PassApply);
    // Update is where a pending compile happens, so the program check below sees the freshly built
    // program, or its absence.
    Update();
    if (!program || !TheDevice) {
        return false;
    }
    if (!globals) {
        // Callers always hand down their record; without one the pass reads
        // the defaults (identity matrices, zeros, no textures).
        GlobalShaderParameters defaults;
        return ApplyPrepared(&defaults, nullptr);
    }
    return ApplyPrepared(globals, nullptr);
}

bool Pass::Apply(ObjectGlobals& globals) {
    ProfileScope span(ProfileSpan::PassApply);
    Update();
    if (!program || !TheDevice) {
        return false;
    }
    return ApplyPrepared(nullptr, &globals);
}

bool Pass::ApplyPrepared(GlobalShaderParameters* whole, ObjectGlobals* object) {
    // Both fluid targets are checked before anything reaches the device. A target without textures
    // returns false with the render state, uniforms and bindings untouched.
    FluidPassHooks* colorTarget = FirstFluid(fluidColorTarget);
    FluidPassHooks* velocityTarget = FirstFluid(fluidVelocityTarget);
    if ((colorTarget && !colorTarget->HasTextures()) || (velocityTarget && !velocityTarget->HasTextures())) {
        return false;
    }

    if (!renderModesKept) {
        keptFaceMode = FaceModeFromValue(faceMode.GetValue());
        keptBlendMode = BlendModeFromValue(blending.GetValue());
        // The flag is set only after the read, so the first Apply after a message always reads
        // both slots. A ghost on either slot keeps the flag false, so both are read on every
        // Apply.
        renderModesKept = !faceMode.ConnectsAGhost() && !blending.ConnectsAGhost();
    }
    renderState.faceMode = keptFaceMode;
    renderState.blendMode = keptBlendMode;
    // Only the two modes are overwritten; the other fields of renderState, such as depthTest set
    // in the constructor, are applied as they stand.
    TheDevice->ApplyRenderState(renderState);

    if (FluidPassHooks* fluid = FirstFluid(fluidSource)) {
        // The fluid hook runs before record is taken and before any uniform or texture is read
        // from it.
        fluid->PublishTextures(object ? object->Change() : *whole);
    }
    const GlobalShaderParameters& record = object ? object->Shared() : *whole;
    if (colorTarget) {
        colorTarget->BindColorTarget();
    }
    if (velocityTarget) {
        velocityTarget->BindVelocityTarget();
    }

    UploadUniforms(record, object);
    // The upload comes first, so the buffer handed to UseProgram already holds this Apply's
    // values.
    TheDevice->UseProgram(program, uniformBuffer);

    // Texture unit i is sampler binding i. Every binding gets a bind call, with the shared empty
    // texture when none is found.
    for (size_t unit = 0; unit < samplerBindings.size(); ++unit) {
        const SamplerBinding& binding = samplerBindings[unit];
        static const std::shared_ptr<Texture> none;
        const std::shared_ptr<Texture>* texture = &none;
        // A parameter sampler without a texture node, or whose node has no value, gets the empty
        // texture.
        if (binding.entry.globalIndex == ParameterSamplerIndex) {
            // The texture node's current value; texture nodes are not updated here.
            if (binding.textureNode && binding.textureNode->GetValue()) {
                texture = binding.textureNode->GetValue();
            }
        } else {
            texture = &GlobalTexture(record, binding.entry.globalIndex);
        }
        TheDevice->BindTexture(binding.sampler.location, *texture, static_cast<int>(unit));
    }

    for (const StorageBinding& binding : storageBindings) {
        ValueNode<std::shared_ptr<Buffer>>* bufferNode = binding.bufferNode;
        // Unlike samplers, a block whose node has no buffer, or an empty one, gets no bind call at
        // all.
        if (bufferNode && bufferNode->GetValue() && *bufferNode->GetValue()) {
            TheDevice->BindStorageBuffer(binding.block.binding, *bufferNode->GetValue());
        }
    }
    return true;
}
