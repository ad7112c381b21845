/*
 * Tunes the allocator for frame work, then runs the player inside the program boundary.
 */
#include "programs/player/Player.h"
#include "system/AllocatorTuning.h"
#include "system/ProgramBoundary.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunAtProgramBoundary("lumo-player", [&] { return RunPlayer(argc, argv); });
}
