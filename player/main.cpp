/*
 * Starts the player once the allocator is tuned for frame-by-frame work.
 */
#include "player/Player.h"
#include "system/AllocatorTuning.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunPlayer(argc, argv);
}
