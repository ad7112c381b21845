/*
 * Registers the "Static Mesh" node class and a field reader for the document's embedded mesh
 * fields. The reader turns the checked payload into a GPU mesh and hands it to the node through
 * SetMesh, which stores it and notifies dependants.
 */
#include "render/StaticMeshNode.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "gfx/OpenGLAPI.h"
#include "graph/NodeRegistry.h"
#include "render/Mesh.h"
#include "render/PayloadReaders.h"
#include "system/Log.h"

#include <optional>

LUMO_REGISTER_NODE_CLASS(StaticMeshNode, "Static Mesh", StaticMeshNode)
namespace {
void DeserializeStaticMeshNode(const JsonFields& object, const std::shared_ptr<Node>& node);
} // namespace
LUMO_REGISTER_NODE_FIELD_READER(StaticMeshNode, "Static Mesh", DeserializeStaticMeshNode, "format",
                                "vertexcount", "vertices", "indexcount", "indices")

void StaticMeshNode::SetMesh(const std::shared_ptr<Mesh>& newMesh) {
    mesh = newMesh;
    // Dependants hear ValueChanged only after the new mesh is stored, so anything they read in
    // response is already the new mesh.
    NotifyDependants(MessageType::ValueChanged);
}

// Everything the document decides is checked by ReadMeshPayload before
// anything reaches the GPU.
namespace {
void DeserializeStaticMeshNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    auto meshNode = std::dynamic_pointer_cast<StaticMeshNode>(node);
    // A node of any other class leaves the fields unread, with no error here.
    if (!meshNode) {
        return;
    }
    std::optional<MeshPayload> payload = ReadMeshPayload(object);
    // A rejected payload returns without touching the node, which keeps whatever mesh it had.
    if (!payload) {
        return;
    }
    if (!TheDevice) {
        // Without the device there may be no GL entry points to make buffers with.
        LOG_ERROR("%s: no graphics device to create the mesh on", object.Where().c_str());
        return;
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertexFormat(payload->format, payload->vertexCount);
    mesh->UploadVertices(payload->vertices.data());
    // A mesh without indices gets only vertices; the index count is the payload vector's size,
    // narrowed to int.
    if (payload->indexed) {
        mesh->SetIndexCount(static_cast<int>(payload->indices.size()));
        mesh->UploadIndices(payload->indices.data());
    }
    meshNode->SetMesh(mesh);
}
} // namespace
