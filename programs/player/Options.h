#pragma once

// The command line decides the mode once at start.
struct PlayerOptions {
    bool video = false;  // windowed, no audio, 1/60 s of music per frame, frames written to files
    bool window = false; // windowed with audio and the real-time clock
    // Neither: full screen with audio and the real-time clock.
};

// argv[0] is the program. Only a command line of exactly one argument that
// equals "--video" or "--window" (whole, case-sensitive) sets a flag; any
// other text or count of arguments means full screen.
PlayerOptions ParseOptions(int argc, const char* const* argv);
