/*
 * Turns the JSON fields of a mesh or texture payload into a MeshPayload or a TexturePayload, or
 * into nullopt after logging an error. Each reader first reads every required field, then checks
 * counts and sizes against RenderLimits, then charges the payload's bytes through ChargePayload.
 * The mesh reader charges before it allocates its arrays, while the texture reader charges the
 * needed size after decoding. JSON lists are fitted to the declared counts by ReadSizedArray
 * rather than trusted for their length.
 */
#include "render/PayloadReaders.h"

#include "document/Base64.h"
#include "document/JsonFields.h"
#include "render/RenderLimits.h"
#include "system/EnumMapper.h"
#include "system/Log.h"

#include <algorithm>

namespace {

// Fills out (already sized to what the counts ask for) from a JSON array:
// a longer array is cut, a shorter one leaves zeros, both with a warning;
// an element of the wrong kind is reported and stays 0.
template <typename T>
void ReadSizedArray(const JsonFields& object, const char* key, const rapidjson::Value& array,
                    std::vector<T>& out) {
    // For example, with out sized to 6, an array of 8 warns and reads 6. An array of 4 warns,
    // reads 4 and leaves out[4] and out[5] at the zeros the caller filled in.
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

std::optional<MeshPayload> ReadMeshPayload(const JsonFields& object) {
    const char* where = object.Where().c_str();
    int32_t mask = 0;
    int32_t vertexCount = 0;
    // Read is the left operand of &&, so it runs even after an earlier failure, and every field is
    // attempted before the single error line.
    bool complete = object.Read("format", mask);
    complete = object.Read("vertexcount", vertexCount) && complete;
    const rapidjson::Value* vertices = object.ReadArray("vertices");
    if (!complete || !vertices) {
        LOG_ERROR("%s: the mesh payload is incomplete; the node gets no mesh", where);
        return std::nullopt;
    }

    MeshPayload mesh;
    mesh.format = std::make_shared<VertexFormat>(mask);
    // For example, 3 vertices at a 44-byte stride give 3*44/4 = 33 floats. The product is taken in
    // 64 bits, so the limit check below sees the true size.
    int64_t floatCount = int64_t(vertexCount) * mesh.format->stride / 4;
    // A negative vertexCount makes floatCount negative, so it must be rejected before floatCount
    // sizes anything.
    if (vertexCount < 0 || floatCount * 4 > RenderLimits::MaxMeshPayloadBytes) {
        LOG_ERROR("%s: \"vertexcount\" %d is out of range (at most %lld bytes of vertices); the node gets no "
                  "mesh",
                  where, vertexCount, static_cast<long long>(RenderLimits::MaxMeshPayloadBytes));
        return std::nullopt;
    }

    const rapidjson::Value* indices = nullptr;
    int32_t indexCount = 0;
    // Indices are optional. When the key is absent the mesh is unindexed and indexCount stays 0,
    // so only vertex bytes are charged.
    mesh.indexed = object.Has("indices");
    if (mesh.indexed) {
        indices = object.ReadArray("indices");
        bool counted = object.Read("indexcount", indexCount);
        if (!indices || !counted) {
            LOG_ERROR("%s: the index list is unusable; the node gets no mesh", where);
            return std::nullopt;
        }
        if (indexCount < 0 || int64_t(indexCount) * 4 > RenderLimits::MaxMeshPayloadBytes) {
            LOG_ERROR(
                "%s: \"indexcount\" %d is out of range (at most %lld bytes of indices); the node gets no "
                "mesh",
                where, indexCount, static_cast<long long>(RenderLimits::MaxMeshPayloadBytes));
            return std::nullopt;
        }
    }

    // Both arrays are sized by their counts, not by what the document lists,
    // so the whole padded size is charged before either is allocated.
    if (!object.ChargePayload(uint64_t(floatCount) * 4 + uint64_t(indexCount) * 4, "mesh")) {
        return std::nullopt;
    }
    mesh.vertexCount = vertexCount;
    mesh.vertices.assign(static_cast<size_t>(floatCount), 0.0f);
    ReadSizedArray(object, "vertices", *vertices, mesh.vertices);
    if (mesh.indexed) {
        mesh.indices.assign(static_cast<size_t>(indexCount), 0);
        ReadSizedArray(object, "indices", *indices, mesh.indices);
        // The GPU would read past the vertex buffer for such an index.
        for (size_t i = 0; i < mesh.indices.size(); ++i) {
            if (mesh.indices[i] >= static_cast<uint32_t>(vertexCount)) {
                LOG_ERROR("%s: index %zu is %u, but there are only %d vertices; the node gets no mesh", where,
                          i, mesh.indices[i], vertexCount);
                return std::nullopt;
            }
        }
    }
    return mesh;
}

std::optional<TexturePayload> ReadTexturePayload(const JsonFields& object) {
    const char* where = object.Where().c_str();
    int32_t width = 0;
    int32_t height = 0;
    std::string type;
    std::string base64;
    bool complete = object.Read("width", width);
    // As in the mesh reader, each Read runs even after an earlier one failed.
    complete = object.Read("height", height) && complete;
    complete = object.Read("type", type) && complete;
    complete = object.Read("base64", base64) && complete;
    if (!complete) {
        LOG_ERROR("%s: the texture payload is incomplete; the node gets no texture", where);
        return std::nullopt;
    }
    int format = EnumMapper<char>::GetEnumFromString(TextureTypeNames, type);
    // A negative value means the type name was not found in TextureTypeNames.
    if (format < 0) {
        LOG_ERROR("%s: no texture is made without a known type (\"%s\")", where, type.c_str());
        return std::nullopt;
    }
    if (width < 0 || height < 0) {
        LOG_ERROR("%s: the size %d x %d is negative; the node gets no texture", where, width, height);
        return std::nullopt;
    }
    // Zero sides pass both checks and give an empty texture that needs, and is charged, 0 bytes.
    if (width > RenderLimits::MaxTextureSide || height > RenderLimits::MaxTextureSide) {
        LOG_ERROR("%s: the size %d x %d is over the limit of %d pixels a side; the node gets no texture",
                  where, width, height, RenderLimits::MaxTextureSide);
        return std::nullopt;
    }
    TexturePayload texture;
    texture.width = width;
    texture.height = height;
    texture.format = static_cast<TextureFormat>(format);
    // The decoded bytes exist before the charge below, and the charge counts only the needed size,
    // not the decoded length.
    texture.pixels = Base64Decode(base64);
    // Both sides are at most MaxTextureSide, so the byte count fits 64 bits.
    const uint64_t bytesPerPixel = uint64_t(TextureBytesPerPixel(texture.format));
    // For example, 256 x 128 pixels at 4 bytes each need 131072 bytes.
    const uint64_t needed = uint64_t(width) * uint64_t(height) * bytesPerPixel;
    if (texture.pixels.size() < needed) {
        LOG_ERROR("%s: %zu bytes of pixels for %d x %d %s at %llu bytes each; the node gets no texture",
                  where, texture.pixels.size(), width, height, type.c_str(),
                  static_cast<unsigned long long>(bytesPerPixel));
        return std::nullopt;
    }
    if (texture.pixels.size() > needed) {
        LOG_WARNING("%s: %zu bytes of pixels for %d x %d %s at %llu bytes each; the rest are ignored", where,
                    texture.pixels.size(), width, height, type.c_str(),
                    static_cast<unsigned long long>(bytesPerPixel));
        texture.pixels.resize(static_cast<size_t>(needed));
    }
    // The texture takes exactly width x height pixels, however many bytes
    // the text decoded to.
    if (!object.ChargePayload(needed, "texture")) {
        return std::nullopt;
    }
    return texture;
}
