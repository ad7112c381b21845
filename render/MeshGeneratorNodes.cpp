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
    if (!mesh) {
        mesh = std::make_shared<Mesh>();
    }
    if (!TheDevice) {
        // Buffers need GL entry points, which exist only with the device.
        LOG_ERROR("%s: no graphics device to build the mesh on", Label().c_str());
        return;
    }
    MeshArrays arrays = Generate();
    mesh->SetVertexFormat(arrays.format, arrays.vertexCount);
    mesh->SetIndexCount(static_cast<int>(arrays.indices.size()));
    mesh->UploadVertices(arrays.vertices.data());
    mesh->UploadIndices(arrays.indices.data());
}

void GeneratorMeshNode::HandleMessage(const NodeMessage& message) {
    if ((message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) &&
        evaluated) {
        evaluated = false;
        NotifyDependants(MessageType::OutputChanged);
    }
}

int GeneratorMeshNode::ReadResolution(const ValueSlot<float>& slot, int largest) {
    float requested = slot.GetValue();
    ResolutionChoice choice = ChooseResolution(requested, largest);
    if (choice.clamped && !clampReported) {
        LOG_WARNING("%s: \"%s\" %g would need more than %lld vertices or indices; using %d", Label().c_str(),
                    slot.GetName().c_str(), static_cast<double>(requested),
                    static_cast<long long>(MaxGeneratedMeshElements), choice.resolution);
    }
    clampReported = choice.clamped;
    return choice.resolution;
}

std::string GeneratorMeshNode::Label() const {
    const NodeClass* nodeClass = NodeRegistry::Instance().TryFindByType(*this);
    std::string label = nodeClass ? nodeClass->GetName() : std::string("mesh generator");
    if (!GetName().empty()) {
        label += " \"" + GetName() + "\"";
    }
    return label;
}

CubeMeshNode::~CubeMeshNode() = default;

MeshArrays CubeMeshNode::Generate() {
    return BuildCube(sizeX.GetValue(), sizeY.GetValue(), sizeZ.GetValue());
}

HalfCubeMeshNode::~HalfCubeMeshNode() = default;

MeshArrays HalfCubeMeshNode::Generate() {
    return BuildHalfCube();
}

GeosphereMeshNode::GeosphereMeshNode() {
    resolution.DefaultNode()->SetValue(5.0f);
    size.DefaultNode()->SetValue(1.0f);
    flatten.DefaultNode()->SetValue(0.0f);
}

GeosphereMeshNode::~GeosphereMeshNode() = default;

MeshArrays GeosphereMeshNode::Generate() {
    int r = ReadResolution(resolution, LargestGeosphereResolution);
    return BuildGeosphere(r, size.GetValue(), flatten.GetValue());
}

PlaneMeshNode::PlaneMeshNode() {
    resolution.DefaultNode()->SetValue(1.0f);
    size.DefaultNode()->SetValue(1.0f);
}

PlaneMeshNode::~PlaneMeshNode() = default;

MeshArrays PlaneMeshNode::Generate() {
    int r = ReadResolution(resolution, LargestPlaneResolution);
    return BuildPlane(r, size.GetValue());
}

PolarSphereMeshNode::PolarSphereMeshNode() {
    resolution.DefaultNode()->SetValue(5.0f);
    size.DefaultNode()->SetValue(1.0f);
}

PolarSphereMeshNode::~PolarSphereMeshNode() = default;

MeshArrays PolarSphereMeshNode::Generate() {
    int m = ReadResolution(resolution, LargestPolarSphereResolution);
    return BuildPolarSphere(m, size.GetValue());
}
