#pragma once

#include <cstddef>
#include <cstdint>

// Counts the bytes the heap holds while armed, to measure the peak memory of
// one operation (a document load) in the benchmark binary. The binary replaces
// malloc and its relatives with thin wrappers around glibc's own allocator, so
// every allocation is seen: operator new, rapidjson's pools and anything the
// libraries allocate on the benchmark's thread. Sizes are the usable sizes of
// the blocks, so a free takes back exactly what its allocation added.
//
// Not available in sanitizer builds, whose runtime owns malloc: Available()
// is false there and the scope measures nothing.
namespace AllocationCounter {

bool Available();

// Arms the counter for its lifetime (one scope at a time); Peak() is the highest number of bytes
// held above what was held when the scope began, Retained() what is still
// held above it now.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    int64_t Peak() const;
    int64_t Retained() const;
    // The number of blocks allocated in the scope and not yet freed.
    int64_t RetainedBlocks() const;
};

} // namespace AllocationCounter
