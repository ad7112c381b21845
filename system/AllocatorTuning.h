#pragma once

// glibc's malloc serves a block of M_MMAP_THRESHOLD bytes or more (128 KiB
// at start) with a mapping of its own, unmapped again when it is freed, and
// hands the top of its heap back to the system once more than
// M_TRIM_THRESHOLD bytes lie free there. It raises both by itself as large
// blocks come and go, so a process settles only after a while; until then
// the buffers a software GL driver takes and frees in every frame (llvmpipe
// bins a frame's commands into fresh memory) are mapped, faulted in page by
// page and unmapped each time, and a fresh process draws a heavy frame
// several times slower than one that has run for a while.
//
// Programs that draw frames call TuneAllocatorForFrames first thing in
// main: both thresholds are set once, high enough that per-frame memory stays
// in the heap. A threshold the user chose in the environment
// (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_ or the matching
// glibc.malloc tunable in GLIBC_TUNABLES) is left as glibc read it. Outside
// glibc this does nothing.

// Blocks up to this size come from the heap: the largest threshold glibc
// accepts (32 MiB with a 64-bit long).
constexpr long FrameMmapThreshold = 4L * 1024 * 1024 * static_cast<long>(sizeof(long));
// Free memory kept at the top of the heap before any goes back.
constexpr long FrameTrimThreshold = 128L * 1024 * 1024;

struct AllocatorTuning {
    // The threshold was set here (false: the user's, another allocator's,
    // or the allocator refused it).
    bool mmapThresholdSet = false;
    bool trimThresholdSet = false;
};

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// Whether the environment sets an allocator option itself, through its
// variable (environmentName, e.g. "MALLOC_MMAP_THRESHOLD_") or its tunable
// (tunableName, e.g. "glibc.malloc.mmap_threshold") in GLIBC_TUNABLES.
bool EnvironmentSetsAllocatorOption(EnvironmentLookup lookup, const char* environmentName,
                                    const char* tunableName);

// Sets the thresholds above the environment does not set. Call before the
// first frame, ideally before anything else allocates.
AllocatorTuning TuneAllocatorForFrames();
AllocatorTuning TuneAllocatorForFrames(EnvironmentLookup lookup);
