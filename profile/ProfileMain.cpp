#include "profile/FrameProfiler.h"

int main(int argc, char** argv) {
    return RunProfiler(argc, argv);
}
