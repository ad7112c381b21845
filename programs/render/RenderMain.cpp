/*
 * Starts lumo-render: the arguments are rewrapped by ProgramArguments and the allocator is tuned.
 * RunRender then runs inside RunAtProgramBoundary, whose result is the exit code.
 */
#include "programs/render/FilmRenderer.h"
#include "system/AllocatorTuning.h"
#include "system/ProgramArguments.h"
#include "system/ProgramBoundary.h"

int main(int count, char** values) {
    // UTF-8 on every system.
    ProgramArguments arguments(count, values);
    const int argc = arguments.Count();
    char** argv = arguments.Values();
    TuneAllocatorForFrames();
    return RunAtProgramBoundary("lumo-render", [&] { return RunRender(argc, argv); });
}
