/*
 * Registers the five generator node classes and runs their shared build. Each subclass plans its
 * counts and vertex size from its inputs, and that plan's charge is set on the node's budget
 * share. Only when the charge fits are the arrays generated and uploaded into the one mesh object
 * the node keeps across runs. HandleMessage marks the node stale on input changes. ReadResolution
 * and the over-budget path each log once until their condition clears.
 */
#include "render/MeshGeneratorNodes.h"

#include "gfx/OpenGLAPI.h"
#include "graph/NodeRegistry.h"
#include "render/Mesh.h"
#include "system/Log.h"

LUMO_REGISTER_NODE_CLASS(CubeMeshNode, "Cube", CubeMeshNode)
LUMO_REGISTER_NODE_CLASS(HalfCubeMeshNode, "HalfCube", HalfCubeMeshNode)
LUMO_REGISTER_NODE_CLASS(GeosphereMeshNode, "Geosphere", GeosphereMeshNode)
LUMO_REGISTER_NODE_CLASS(PlaneMeshNode, "Plane", PlaneMeshNode)
LUMO_REGISTER_NODE_CLASS(PolarSphereMeshNode, "PolarSphere", PolarSphereMeshNode)

GeneratorMeshNode::~GeneratorMeshNode() = default;

void GeneratorMeshNode::Operate() {
    // Created before the device check, so dependants receive a mesh handle even when nothing can
    // be built into it.
    if (!mesh) {
        mesh = std::make_shared<Mesh>();
    }
    if (!TheDevice) {
        // Buffers need GL entry points, which exist only with the device.
        LOG_ERROR("%s: no graphics device to build the mesh on", Label().c_str());
        return;
    }
    const MeshPlan plan = Plan();
    // bytes serves only the log line; the share is set to charge, which GeneratedMeshCharge
    // derives from the same counts.
    const int64_t bytes = MeshBytes(plan.counts, plan.vertexBytes);
    const int64_t charge = GeneratedMeshCharge(plan.counts, plan.vertexBytes);
    // The charge is settled before Generate, so arrays for a mesh over the budget are never
    // allocated.
    if (!share.Set(static_cast<uint64_t>(charge))) {
        if (!overBudgetReported) {
            LOG_ERROR(
                "%s: its mesh of %lld vertices and %lld indices would take %lld bytes (charged %lld: the "
                "process holds about %lld times its buffers), over what is left of the %llu bytes that the "
                "generated meshes and fluid textures of one document may take (%llu taken by other nodes); "
                "it draws nothing",
                Label().c_str(), static_cast<long long>(plan.counts.vertices),
                static_cast<long long>(plan.counts.indices), static_cast<long long>(bytes),
                static_cast<long long>(charge), static_cast<long long>(GeneratedMeshChargeFactor),
                static_cast<unsigned long long>(share.Limit()),
                static_cast<unsigned long long>(share.UsedByOthers()));
            // Reset only by a build that fits, so a node that stays over budget logs once however
            // often it reruns.
            overBudgetReported = true;
        }
        // Gives the storage of an earlier build back too.
        mesh->SetVertexFormat(mesh->format, 0);
        mesh->SetIndexCount(0);
        return;
    }
    overBudgetReported = false;
    MeshArrays arrays = Generate(plan);
    mesh->SetVertexFormat(arrays.format, arrays.vertexCount);
    // Both counts must be set before uploading: UploadVertices reads stride × vertexCount bytes
    // and UploadIndices indexCount × 4 bytes.
    mesh->SetIndexCount(static_cast<int>(arrays.indices.size()));
    mesh->UploadVertices(arrays.vertices.data());
    mesh->UploadIndices(arrays.indices.data());
}

void GeneratorMeshNode::HandleMessage(const NodeMessage& message) {
    // Only an evaluated node passes a change on, so changes arriving before the node is evaluated
    // again notify dependants once.
    if ((message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) &&
        evaluated) {
        evaluated = false;
        NotifyDependants(MessageType::OutputChanged);
    }
}

int GeneratorMeshNode::ReadResolution(const ValueSlot<float>& slot, int largest) {
    float requested = slot.GetValue();
    ResolutionChoice choice = ChooseResolution(requested, largest);
    // For example, Plane Resolution 20 with largest 12 warns and uses 12, and stays silent while
    // it remains above; going back to 5 clears the flag, so a later 20 warns again.
    if (choice.clamped && !clampReported) {
        LOG_WARNING("%s: \"%s\" %g would need more than %lld bytes of vertices or of indices; using %d",
                    Label().c_str(), slot.GetName().c_str(), static_cast<double>(requested),
                    static_cast<long long>(MaxGeneratedBufferBytes), choice.resolution);
    }
    clampReported = choice.clamped;
    return choice.resolution;
}

std::string GeneratorMeshNode::Label() const {
    const NodeClass* nodeClass = NodeRegistry::Instance().TryFindByType(*this);
    // The registry may know no class for this type, hence the generic fallback.
    std::string label = nodeClass ? nodeClass->GetName() : std::string("mesh generator");
    if (!GetName().empty()) {
        label += " \"" + GetName() + "\"";
    }
    return label;
}

CubeMeshNode::~CubeMeshNode() = default;

GeneratorMeshNode::MeshPlan CubeMeshNode::Plan() {
    // Resolution 0: the cube's counts and layout are fixed, and the sizes read in Generate do not
    // change its charge.
    return {0, CubeCounts, FullVertexBytes};
}

MeshArrays CubeMeshNode::Generate(const MeshPlan&) {
    return BuildCube(sizeX.GetValue(), sizeY.GetValue(), sizeZ.GetValue());
}

HalfCubeMeshNode::~HalfCubeMeshNode() = default;

GeneratorMeshNode::MeshPlan HalfCubeMeshNode::Plan() {
    // No inputs, and a smaller vertex of position and normal only.
    return {0, HalfCubeCounts, PositionNormalVertexBytes};
}

MeshArrays HalfCubeMeshNode::Generate(const MeshPlan&) {
    return BuildHalfCube();
}

GeosphereMeshNode::GeosphereMeshNode() {
    // The default 5 cuts each tetrahedron edge 2^5 = 32 times.
    resolution.SetDefault(5.0f);
    size.SetDefault(1.0f);
    flatten.SetDefault(0.0f);
}

GeosphereMeshNode::~GeosphereMeshNode() = default;

GeneratorMeshNode::MeshPlan GeosphereMeshNode::Plan() {
    // Read once here; Generate uses plan.resolution so the built mesh matches the counts that were
    // charged.
    int r = ReadResolution(resolution, LargestGeosphereResolution);
    return {r, GeosphereCounts(r), FullVertexBytes};
}

MeshArrays GeosphereMeshNode::Generate(const MeshPlan& plan) {
    return BuildGeosphere(plan.resolution, size.GetValue(), flatten.GetValue());
}

PlaneMeshNode::PlaneMeshNode() {
    // The default 1 splits each side in two: four quads.
    resolution.SetDefault(1.0f);
    size.SetDefault(1.0f);
}

PlaneMeshNode::~PlaneMeshNode() = default;

GeneratorMeshNode::MeshPlan PlaneMeshNode::Plan() {
    int r = ReadResolution(resolution, LargestPlaneResolution);
    return {r, PlaneCounts(r), FullVertexBytes};
}

MeshArrays PlaneMeshNode::Generate(const MeshPlan& plan) {
    return BuildPlane(plan.resolution, size.GetValue());
}

PolarSphereMeshNode::PolarSphereMeshNode() {
    resolution.SetDefault(5.0f);
    size.SetDefault(1.0f);
}

PolarSphereMeshNode::~PolarSphereMeshNode() = default;

GeneratorMeshNode::MeshPlan PolarSphereMeshNode::Plan() {
    int m = ReadResolution(resolution, LargestPolarSphereResolution);
    return {m, PolarSphereCounts(m), FullVertexBytes};
}

MeshArrays PolarSphereMeshNode::Generate(const MeshPlan& plan) {
    return BuildPolarSphere(plan.resolution, size.GetValue());
}
