#include "render/StaticMeshNode.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "gfx/OpenGLAPI.h"
#include "graph/NodeRegistry.h"
#include "render/Mesh.h"
#include "render/VertexFormat.h"
#include "system/Log.h"

#include <algorithm>
#include <vector>

LUMO_REGISTER_NODE_CLASS(StaticMeshNode, "Static Mesh", StaticMeshNode)
namespace {
void DeserializeStaticMeshNode(const JsonFields& object, const std::shared_ptr<Node>& node);
} // namespace
LUMO_REGISTER_NODE_FIELD_READER(StaticMeshNode, "Static Mesh", DeserializeStaticMeshNode)

void StaticMeshNode::SetMesh(const std::shared_ptr<Mesh>& newMesh) {
    mesh = newMesh;
    NotifyDependants(MessageType::ValueChanged);
}

namespace {

// Fills out (already sized to what the counts ask for) from a JSON array:
// a longer array is cut, a shorter one leaves zeros, both with a warning;
// an element of the wrong kind is reported and stays 0.
template <typename T>
void ReadSizedArray(const JsonFields& object, const char* key, const rapidjson::Value& array,
                    std::vector<T>& out) {
    size_t given = array.Size();
    if (given != out.size()) {
        LOG_WARNING("%s: \"%s\" has %zu entries where %zu are needed; %s", object.Where().c_str(), key, given,
                    out.size(), given > out.size() ? "the rest are ignored" : "the missing ones are 0");
    }
    for (size_t i = 0; i < std::min(given, out.size()); ++i) {
        const rapidjson::Value& element = array[static_cast<rapidjson::SizeType>(i)];
        if (!Json::Read(element, out[i])) {
            object.Report("\"%s\"[%zu] must be %s, not %s; it is 0", key, i, Json::ExpectedKind<T>(),
                          Json::KindName(element));
        }
    }
}

} // namespace

// The payload is checked completely before anything reaches the GPU. A count
// that is negative or too large, a missing part, an index list without a
// valid "indexcount", a size over what is left of the document's payload
// budget and an index that names no vertex refuse the whole mesh (the node
// keeps none); arrays longer than their count are cut to it, and
// shorter ones are padded with zeros, both with a warning.
namespace {
void DeserializeStaticMeshNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    auto meshNode = std::dynamic_pointer_cast<StaticMeshNode>(node);
    if (!meshNode) {
        return;
    }
    const char* where = object.Where().c_str();
    int32_t mask = 0;
    int32_t vertexCount = 0;
    bool complete = object.Read("format", mask);
    complete = object.Read("vertexcount", vertexCount) && complete;
    const rapidjson::Value* vertices = object.ReadArray("vertices");
    if (!complete || !vertices) {
        LOG_ERROR("%s: the mesh payload is incomplete; the node gets no mesh", where);
        return;
    }

    auto format = std::make_shared<VertexFormat>(mask);
    int64_t floatCount = int64_t(vertexCount) * format->stride / 4;
    if (vertexCount < 0 || floatCount * 4 > MaxMeshPayloadBytes) {
        LOG_ERROR("%s: \"vertexcount\" %d is out of range; the node gets no mesh", where, vertexCount);
        return;
    }

    const rapidjson::Value* indices = nullptr;
    int32_t indexCount = 0;
    bool indexed = object.Has("indices");
    if (indexed) {
        indices = object.ReadArray("indices");
        bool counted = object.Read("indexcount", indexCount);
        if (!indices || !counted) {
            LOG_ERROR("%s: the index list is unusable; the node gets no mesh", where);
            return;
        }
        if (indexCount < 0 || int64_t(indexCount) * 4 > MaxMeshPayloadBytes) {
            LOG_ERROR("%s: \"indexcount\" %d is out of range; the node gets no mesh", where, indexCount);
            return;
        }
    }

    // Both arrays are sized by their counts, not by what the document lists,
    // so the whole padded size is charged before either is allocated.
    if (!object.ChargePayload(uint64_t(floatCount) * 4 + uint64_t(indexCount) * 4, "mesh")) {
        return;
    }
    std::vector<float> vertexData(static_cast<size_t>(floatCount), 0.0f);
    ReadSizedArray(object, "vertices", *vertices, vertexData);
    std::vector<uint32_t> indexData;
    if (indexed) {
        indexData.assign(static_cast<size_t>(indexCount), 0);
        ReadSizedArray(object, "indices", *indices, indexData);
        // The GPU would read past the vertex buffer for such an index.
        for (size_t i = 0; i < indexData.size(); ++i) {
            if (indexData[i] >= static_cast<uint32_t>(vertexCount)) {
                LOG_ERROR("%s: index %zu is %u, but there are only %d vertices; the node gets no mesh", where,
                          i, indexData[i], vertexCount);
                return;
            }
        }
    }

    if (!TheDevice) {
        // Without the device there may be no GL entry points to make buffers with.
        LOG_ERROR("%s: no graphics device to create the mesh on", where);
        return;
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertexFormat(format, vertexCount);
    mesh->UploadVertices(vertexData.data());
    if (indexed) {
        mesh->SetIndexCount(static_cast<int>(indexData.size()));
        mesh->UploadIndices(indexData.data());
    }
    meshNode->SetMesh(mesh);
}
} // namespace
