#pragma once

#include "gfx/Texture.h"
#include "render/VertexFormat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JsonFields;

// The embedded payloads of "Static Mesh" and "Texture" node objects, checked
// and turned into the arrays the GPU objects are made from, without touching
// GL: everything the document decides about sizes is settled here.

// A mesh the upload may take as it is: vertices holds vertexCount × stride / 4
// floats, indices (when indexed) only indices below vertexCount.
struct MeshPayload {
    std::shared_ptr<VertexFormat> format;
    int32_t vertexCount = 0;
    std::vector<float> vertices;
    bool indexed = false;
    std::vector<uint32_t> indices;
};

// Reads "format", "vertexcount", "vertices" and, when "indices" is present,
// "indexcount" and "indices". A count that is negative or over
// RenderLimits::MaxMeshPayloadBytes of data, a missing part, an index list
// without a valid "indexcount", a size over what is left of the document's
// payload budget and an index that names no vertex refuse the whole mesh
// (one Error; nothing). Arrays longer than their count are cut to it and
// shorter ones padded with zeros, both with a Warning.
std::optional<MeshPayload> ReadMeshPayload(const JsonFields& object);

// A texture the upload may take as it is: pixels holds exactly width ×
// height × TextureBytesPerPixel(format) bytes.
struct TexturePayload {
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    std::string pixels;
};

// Reads "width", "height", "type" and "base64". A missing member, a type
// outside the table, a negative size or a side over RenderLimits::MaxTextureSide,
// fewer decoded bytes than the size needs, and a size over what is left of the
// document's payload budget refuse the texture (Errors; nothing). Bytes
// beyond the image are dropped with a Warning.
std::optional<TexturePayload> ReadTexturePayload(const JsonFields& object);
