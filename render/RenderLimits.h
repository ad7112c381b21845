#pragma once

#include <cstdint>

// What embedded payloads and image files may cost one node. All payloads of a
// document together are bounded by DocumentLimits::MaxPayloadBytes as well.
namespace RenderLimits {

// Vertex data, and index data, of one embedded mesh: a count made up by a
// broken document must not make the loader allocate gigabytes of zeros.
constexpr int64_t MaxMeshPayloadBytes = int64_t(256) << 20;

// Width and height of an embedded texture: every OpenGL 4.5 driver takes
// this much, and a larger size would only fail on upload.
constexpr int32_t MaxTextureSide = 16384;

// Image files ("Texture file"), checked against the file's header before
// any pixel is decoded.
constexpr uint32_t MaxImageWidth = 8192;
constexpr uint32_t MaxImageHeight = 8192;
constexpr uint64_t MaxImageBytes = uint64_t(256) << 20; // decoded, 4 bytes per pixel

} // namespace RenderLimits
