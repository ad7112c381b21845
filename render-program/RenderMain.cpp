/*
 * Tunes the allocator before anything else runs, then hands the command line to RunRender.
 */
#include "render-program/FilmRenderer.h"
#include "system/AllocatorTuning.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunRender(argc, argv);
}
