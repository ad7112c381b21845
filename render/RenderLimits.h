#pragma once

#include <cstdint>

// What embedded payloads, image files and draws may cost one node. All
// payloads of a document together are bounded by
// DocumentLimits::MaxPayloadBytes as well, and all generated meshes and fluid
// textures of a document by DocumentLimits::MaxGeneratedBytes.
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

// Instances of one draw ("Instances" of a "Drawable"); more are clamped to
// this with one Warning. Every instance is drawn in up to four walks a frame,
// and a count like 1e9 would hold one frame for hours, beyond the reach of
// Escape or a signal. 65536 instances of a cube are 2.4 million triangles a
// walk, which a GPU draws in milliseconds; productions draw a few hundred.
constexpr int MaxInstances = 65536;

} // namespace RenderLimits
