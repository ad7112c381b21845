/*
 * Starts the frame profiler after the same allocator tuning the player uses.
 */
#include "profile/FrameProfiler.h"
#include "system/AllocatorTuning.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunProfiler(argc, argv);
}
