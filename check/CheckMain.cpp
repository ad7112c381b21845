#include "check/Checker.h"

int main(int argc, char** argv) {
    return RunCheck(argc, argv);
}
