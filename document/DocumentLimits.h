#pragma once

#include <cstdint>

// What one document may cost the loader. Real productions stay far below
// every value here; they bound what a broken or hostile document can make
// the player allocate or compute before the fault is reported.
namespace DocumentLimits {

// A longer text is refused before it is parsed: the parsed tree costs several
// times the text. Hand-written and tool-made documents are a few megabytes.
constexpr uint64_t MaxDocumentBytes = uint64_t(256) << 20;

// Arrays and objects nested deeper than this are refused before parsing: the
// parser recurses once per level. Documents nest about six deep.
constexpr int MaxNesting = 512;

// Embedded payloads (mesh vertex and index data, texture pixels) of one
// document together; see PayloadBudget.
constexpr uint64_t MaxPayloadBytes = uint64_t(1) << 30;

// Memory the engine makes for the nodes of one document, all together: the
// vertex and index data of generated meshes ("Cube", "HalfCube", "Geosphere",
// "Plane", "PolarSphere") and the textures of "Fluid" nodes (30 MiB each); see
// GeneratedMemoryBudget. The example production takes about 60 MiB.
constexpr uint64_t MaxGeneratedBytes = uint64_t(1) << 30;

// Unknown class and slot names of one document that get a "did you mean"
// hint: finding the nearest name compares it with every candidate, so a
// document of millions of misspelt names would cost far more than their
// log lines. Later ones are reported without a hint.
constexpr int MaxNameHints = 1000;

} // namespace DocumentLimits
