/*
 * Tunes the allocator, then hands RunProfiler to RunAtProgramBoundary under the name lumo-profile.
 */
#include "programs/profile/FrameProfiler.h"
#include "system/AllocatorTuning.h"
#include "system/ProgramBoundary.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunAtProgramBoundary("lumo-profile", [&] { return RunProfiler(argc, argv); });
}
