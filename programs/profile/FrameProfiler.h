#pragma once

#include <cstdint>
#include <string>
#include <vector>

// lumo-profile: plays the working folder's production as a video capture
// would (frame n at beat n x BPM / 3600, 1920 x 1080, no audio) and prints
// where each frame's time goes, as milliseconds per frame.
struct ProfileOptions {
    uint32_t frames = 600; // frame numbers 0 to frames - 1 (fewer if the movie ends first)
    uint32_t every = 1;    // profile every Nth of them
    bool write = false;    // also write the JPEG files (the capture's write step)
    bool loops = false;    // then also time whole frames: render only, capture single-threaded, pipelined
    std::string csvPath;   // one line per profiled frame, when not empty
};

// Arguments after the program name: an optional frame count, then "--write",
// "--loops", "--every N", "--csv FILE" in any order. False, with the reason
// in error, for anything else.
bool ParseProfileOptions(int argc, const char* const* argv, ProfileOptions& options, std::string& error);

// The nearest-rank percentile (0 < percent <= 100): the smallest value with
// at least percent % of the values at or below it; 0 for no values.
double Percentile(std::vector<double> values, double percent);

// The profiler's entry: 0 after a run (also one the window or a signal ended
// early, or one whose production could not be loaded, logged), 2 for
// arguments it does not understand (logged with the usage).
int RunProfiler(int argc, char** argv);
