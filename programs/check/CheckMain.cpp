/*
 * Runs lumo-check inside the program boundary, listing the class table when the arguments ask for
 * it and checking the production otherwise.
 */
#include "programs/check/Checker.h"
#include "programs/check/ClassTable.h"
#include "system/AllocatorTuning.h"
#include "system/ProgramBoundary.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    return RunAtProgramBoundary("lumo-check", [&] {
        return WantsClassTable(argc, argv) ? RunClassTable(argc, argv) : RunCheck(argc, argv);
    });
}
