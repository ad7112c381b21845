#include "check/Checker.h"
#include "check/ClassTable.h"

int main(int argc, char** argv) {
    if (WantsClassTable(argc, argv)) {
        return RunClassTable(argc, argv);
    }
    return RunCheck(argc, argv);
}
