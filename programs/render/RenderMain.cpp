#include "programs/render/FilmRenderer.h"
#include "system/AllocatorTuning.h"
#include "system/ProgramBoundary.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunAtProgramBoundary("lumo-render", [&] { return RunRender(argc, argv); });
}
