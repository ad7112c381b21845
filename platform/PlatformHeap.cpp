/*
 * Reports glibc's count of heap bytes in use; other C libraries report none.
 */
#include "platform/PlatformHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Platform {

std::optional<size_t> HeapBytesInUse() {
#if defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return std::nullopt;
#endif
}

} // namespace Platform
