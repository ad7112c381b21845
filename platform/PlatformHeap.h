#pragma once

#include <cstddef>
#include <optional>

namespace Platform {

// Bytes the C library's heap has handed out and not yet taken back, where
// the library keeps that count (glibc); none elsewhere (Windows).
std::optional<size_t> HeapBytesInUse();

} // namespace Platform
