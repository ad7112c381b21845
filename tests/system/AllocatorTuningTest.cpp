#include "system/AllocatorTuning.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
// Nested: where __GLIBC_PREREQ is not defined, the preprocessor cannot parse
// a call of it even behind a false &&.
#if __GLIBC_PREREQ(2, 33)
#define LUMO_TEST_HAS_MALLINFO2 1
#endif
#endif

namespace {

// The environment a case hands to the lookup.
const char* allocatorTestMmapVariable = nullptr;
const char* allocatorTestTrimVariable = nullptr;
const char* allocatorTestTunables = nullptr;

const char* AllocatorTestLookup(const char* name) {
    if (std::strcmp(name, "MALLOC_MMAP_THRESHOLD_") == 0) {
        return allocatorTestMmapVariable;
    }
    if (std::strcmp(name, "MALLOC_TRIM_THRESHOLD_") == 0) {
        return allocatorTestTrimVariable;
    }
    if (std::strcmp(name, "GLIBC_TUNABLES") == 0) {
        return allocatorTestTunables;
    }
    return nullptr;
}

} // namespace

TEST(AllocatorTuning, LeavesWhatTheEnvironmentSetsToIt) {
    struct Case {
        const char* mmapVariable;
        const char* tunables;
        bool userSetsMmap;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"65536", nullptr, true},
        {"", nullptr, true}, // set, though empty: glibc's to read
        {nullptr, "glibc.malloc.mmap_threshold=65536", true},
        {nullptr, "glibc.malloc.check=0:glibc.malloc.mmap_threshold=65536", true},
        {nullptr, "glibc.malloc.mmap_threshold=65536:glibc.malloc.check=0", true},
        {nullptr, "glibc.malloc.trim_threshold=65536", false}, // the other option
        {nullptr, "glibc.malloc.mmap_threshold_x=1", false},   // a longer name
        {nullptr, "xglibc.malloc.mmap_threshold=1", false},
        {nullptr, "glibc.malloc.mmap_threshold", false}, // no value: glibc ignores it
        {nullptr, "", false},
        {nullptr, ":::", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mmapVariable ? c.mmapVariable : "(unset)") + " / " +
                     (c.tunables ? c.tunables : "(unset)"));
        allocatorTestMmapVariable = c.mmapVariable;
        allocatorTestTunables = c.tunables;
        EXPECT_EQ(EnvironmentSetsAllocatorOption(&AllocatorTestLookup, "MALLOC_MMAP_THRESHOLD_",
                                                 "glibc.malloc.mmap_threshold"),
                  c.userSetsMmap);
    }
    allocatorTestMmapVariable = nullptr;
    allocatorTestTunables = nullptr;
}

TEST(AllocatorTuning, SetsOnlyTheThresholdsTheUserLeftOpen) {
    allocatorTestMmapVariable = "131072";
    allocatorTestTrimVariable = nullptr;
    allocatorTestTunables = "glibc.malloc.trim_threshold=131072";
    const AllocatorTuning tuning = TuneAllocatorForFrames(&AllocatorTestLookup);
    EXPECT_FALSE(tuning.mmapThresholdSet);
    EXPECT_FALSE(tuning.trimThresholdSet);
    allocatorTestMmapVariable = nullptr;
    allocatorTestTunables = nullptr;
}

// A block of several megabytes, as a software rasteriser takes per frame,
// comes from the heap once the thresholds are set, not from a mapping of its
// own (which glibc's start-up threshold of 128 KiB would make).
TEST(AllocatorTuning, LargeFrameBlocksComeFromTheHeap) {
    allocatorTestMmapVariable = nullptr;
    allocatorTestTrimVariable = nullptr;
    allocatorTestTunables = nullptr;
    const AllocatorTuning tuning = TuneAllocatorForFrames(&AllocatorTestLookup);
#if defined(LUMO_TEST_HAS_MALLINFO2)
    if (!tuning.mmapThresholdSet) {
        GTEST_SKIP() << "the allocator in this process takes no threshold (a sanitizer's)";
    }
    const size_t before = mallinfo2().hblks;
    void* block = std::malloc(8 * 1024 * 1024);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[0] = 1;
    EXPECT_EQ(mallinfo2().hblks, before);
    std::free(block);
    EXPECT_TRUE(tuning.trimThresholdSet);
#else
    (void)tuning;
    GTEST_SKIP() << "not glibc";
#endif
}
