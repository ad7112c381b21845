#include "AllocationCounter.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Counting happens only on the thread that armed the counter, so no atomics
// are needed and other threads (a GL driver's) stay out of the figures.
thread_local bool armed = false;
int64_t held = 0;
int64_t peak = 0;
int64_t blocks = 0;

inline void Added(void* block) {
    if (armed && block) {
        held += static_cast<int64_t>(malloc_usable_size(block));
        ++blocks;
        peak = std::max(peak, held);
    }
}

inline void Removed(void* block) {
    if (armed && block) {
        held -= static_cast<int64_t>(malloc_usable_size(block));
        --blocks;
    }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)

bool AllocationCounter::Available() {
    return false;
}

#else

bool AllocationCounter::Available() {
    return true;
}

// glibc's allocator under its own names; the public names below wrap them.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    Added(block);
    return block;
}

void free(void* block) {
    Removed(block);
    __libc_free(block);
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    Added(block);
    return block;
}

void* realloc(void* block, size_t size) {
    Removed(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the old block where it was.
    Added(moved ? moved : (size != 0 ? block : nullptr));
    return moved;
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    Added(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (!block) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}
}

#endif

AllocationCounter::Scope::Scope() {
    held = 0;
    peak = 0;
    blocks = 0;
    armed = true;
}

AllocationCounter::Scope::~Scope() {
    armed = false;
}

int64_t AllocationCounter::Scope::Peak() const {
    return peak;
}

int64_t AllocationCounter::Scope::Retained() const {
    return held;
}

int64_t AllocationCounter::Scope::RetainedBlocks() const {
    return blocks;
}
