#pragma once

#include <cstddef>

// What shader stubs and the programs built from them may cost. The engine's
// own stubs are a few kilobytes each, and a whole program a few tens.
namespace ShaderLimits {

// A longer stub text is refused before it is analysed (stub files before they
// are read).
constexpr size_t MaxStubTextBytes = size_t(1) << 20;

// A stub declaring more parameters is refused: each becomes a slot of its
// node, and GL drivers take about a thousand uniform components in all.
constexpr size_t MaxStubParameters = 256;

// Both generated stages together; a graph of stubs whose texts would go past
// this fails the build before the text is written. (A chain of sixty thousand
// one-line stubs, which the builder is tested with, makes about 6 MiB.)
constexpr size_t MaxShaderSourceBytes = size_t(16) << 20;

} // namespace ShaderLimits
