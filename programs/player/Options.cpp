/*
 * Sets at most one flag, from an exact match of the single argument; a null argument leaves both
 * off.
 */
#include "programs/player/Options.h"

#include <cstring>

PlayerOptions ParseOptions(int argc, const char* const* argv) {
    PlayerOptions options;
    if (argc == 2 && argv[1] != nullptr) {
        options.video = std::strcmp(argv[1], "--video") == 0;
        options.window = std::strcmp(argv[1], "--window") == 0;
    }
    return options;
}
