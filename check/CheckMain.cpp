/*
 * Tunes the allocator first, then runs RunClassTable when WantsClassTable accepts the arguments,
 * and RunCheck otherwise.
 */
#include "check/Checker.h"
#include "check/ClassTable.h"
#include "system/AllocatorTuning.h"

int main(int argc, char** argv) {
    TuneAllocatorForFrames();
    if (WantsClassTable(argc, argv)) {
        return RunClassTable(argc, argv);
    }
    return RunCheck(argc, argv);
}
