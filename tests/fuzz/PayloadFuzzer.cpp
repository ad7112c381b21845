// Base64 and the size logic of the embedded payload readers ("Static Mesh"
// and "Texture"), without the GL upload. The input is decoded as Base64 as it
// stands, then read as a node object (JSON) by both payload readers, with a
// document budget small enough to keep runs fast.

#include "document/Base64.h"
#include "document/JsonFields.h"
#include "document/PayloadBudget.h"
#include "render/PayloadReaders.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
constexpr uint64_t FuzzBudget = uint64_t(16) << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string bytes = Base64Decode(text);
    if (bytes.size() > size / 4 * 3 + 2) {
        __builtin_trap();
    }

    rapidjson::Document object;
    object.Parse<rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
    if (object.HasParseError()) {
        return 0;
    }
    PayloadBudget budget(FuzzBudget);
    JsonFields fields(object, "Node 1 (\"fuzz\")", &budget);
    if (std::optional<MeshPayload> mesh = ReadMeshPayload(fields)) {
        // What the upload will read.
        if (mesh->vertices.size() != size_t(mesh->vertexCount) * size_t(mesh->format->stride) / 4) {
            __builtin_trap();
        }
        for (uint32_t index : mesh->indices) {
            if (index >= uint32_t(mesh->vertexCount)) {
                __builtin_trap();
            }
        }
    }
    if (std::optional<TexturePayload> texture = ReadTexturePayload(fields)) {
        if (texture->pixels.size() != size_t(texture->width) * size_t(texture->height) *
                                          size_t(TextureBytesPerPixel(texture->format))) {
            __builtin_trap();
        }
    }
    return 0;
}
