#pragma once

#include "capture/FrameOutput.h"

#include <optional>
#include <string>

// What lumo-render is asked to make, from its command line:
//   lumo-render [folder] [--size WxH] [--fps N] [--from BEAT] [--to BEAT]
//               [--supersample K] [--quality Q] [--out FILE] [--log FILE]
struct RenderOptions {
    static constexpr int DefaultWidth = 1920;
    static constexpr int DefaultHeight = 1080;
    static constexpr int DefaultFps = 60;
    static constexpr int MaxFps = 240;
    static constexpr int MaxSupersample = 4;
    static constexpr int DefaultQuality = 90;
    // The film's name in the production folder when --out is not given.
    static constexpr const char* DefaultOut = "demo.mp4";

    std::string folder = ".";
    int width = DefaultWidth;
    int height = DefaultHeight;
    int fps = DefaultFps;
    std::optional<float> from; // beats
    std::optional<float> to;   // beats
    int supersample = 1;
    int quality = DefaultQuality; // 1 to 100
    std::string out;              // as given; empty for DefaultOut in the folder
    std::string log;              // as given; empty: every line on standard error
    bool help = false;            // --help or -h: the help text, nothing rendered
};

// Reads argv[1..argc-1]. False, with a message naming the faulty option and
// what it takes in error, for an unknown option, a missing or malformed
// value, a second folder, or a value out of range: size 1 to
// RenderTargets::MaxSize on each axis, also once multiplied by the
// supersampling factor; fps 1 to MaxFps; an empty --log; beats finite and not below 0, --to
// not before --from; supersample 1 to MaxSupersample; quality 1 to 100;
// an --out that is neither a film nor numbered images; an odd width or
// height for a film. A value may follow
// its option as the next argument or after "=" ("--fps=30"). "--help" or
// "-h" anywhere sets help and ends the reading.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error);

// The one-line usage text, without a line end.
const char* RenderUsage();

// What --help prints: the usage, each option with its default and limits,
// and the exit codes; ends with a line end.
const char* RenderHelp();
