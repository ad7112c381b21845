/*
 * Turns lumo-render's command line into RenderOptions and supplies its usage and help texts.
 * ParseRenderOptions walks the arguments once. A word without "--" is the folder; an option takes
 * its value after "=" or from the next argument, and a Read helper checks that value. The numeric
 * helpers leave the option as it was when they refuse. The checks that join options (--to against
 * --from, an even size for a film, the supersampled size) run after the loop, so the order of the
 * options does not matter.
 */
#include "programs/render/RenderOptions.h"

#include "render/RenderTargets.h"
#include "session/NumberOption.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// True only when from_chars takes every character: "30fps" or " 30" is refused because parsing
// stops before the end.
template <typename T> bool ReadWhole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [next, fault] = std::from_chars(text.data(), end, value);
    return fault == std::errc() && next == end && !text.empty();
}

// On refusal value is not touched, so the option keeps its default.
bool ReadInt(const std::string& text, int low, int high, int& value) {
    const std::optional<int> read = ReadWholeNumber(text, low, high);
    if (!read) {
        return false;
    }
    value = *read;
    return true;
}

bool ReadBeat(const std::string& text, std::optional<float>& beat) {
    float read = 0.0f;
    // For a float, from_chars also reads "inf" and "nan", which isfinite refuses; "-0" passes,
    // since negative zero is not below 0.
    if (!ReadWhole(text, read) || !std::isfinite(read) || read < 0.0f) {
        return false;
    }
    beat = read;
    return true;
}

bool ReadSize(const std::string& text, int& width, int& height) {
    // Splits at the first lowercase 'x': "1920x1080" gives 1920 and 1080, while "1920X1080" has no
    // 'x' and is refused.
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    // Both sides are read before either is stored, so a size with one bad side leaves width and
    // height as they were.
    if (!ReadInt(text.substr(0, x), 1, RenderTargets::MaxSize, w) ||
        !ReadInt(text.substr(x + 1), 1, RenderTargets::MaxSize, h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

const char* RenderUsage() {
    return "usage: lumo-render [folder] [--size WxH] [--fps N] [--from BEAT] [--to BEAT] [--supersample K] "
           "[--quality Q] [--out FILE] [--log FILE]";
}

const char* RenderHelp() {
    // The build fails if any of these constants changes, because the text below spells out their
    // values.
    static_assert(RenderTargets::MaxSize == 16384 && RenderOptions::MaxFps == 240 &&
                      RenderOptions::MaxSupersample == 4 && RenderOptions::DefaultQuality == 90,
                  "the help text states these limits");
    return "usage: lumo-render [folder] [--size WxH] [--fps N] [--from BEAT] [--to BEAT] [--supersample K] "
           "[--quality Q] [--out FILE] [--log FILE]\n"
           "Renders the production in folder (default: the current folder) offscreen, without a display,\n"
           "into a film with its music or into numbered images.\n"
           "  --size WxH        frame size, each side 1 to 16384 (default 1920x1080; even for a film)\n"
           "  --fps N           frames per second, 1 to 240 (default 60); frame n shows beat n x BPM / (60 x N)\n"
           "  --from BEAT       first beat of the range (default 0)\n"
           "  --to BEAT         last beat of the range (default: the film's end)\n"
           "  --supersample K   draws at K times the size and filters down, K 1 to 4 (default 1)\n"
           "  --quality Q       1 to 100 (default 90): the film's H.264 quality or the JPEG quality\n"
           "  --out FILE        a film (.mp4, .mkv) or numbered images with %d or %0Nd (.png, .jpg, .jpeg),\n"
           "                    named from where lumo-render starts (default: demo.mp4 in the folder)\n"
           "  --log FILE        every log line into FILE; then only Warnings and Errors on standard error\n"
           "  --help, -h        this text\n"
           "Exit codes: 0 every frame written; 1 the production cannot start or the output cannot be written;\n"
           "2 a bad command line or range; 130, 143 stopped by SIGINT or SIGTERM after a whole frame (or, when\n"
           "a frame or a write holds it up, 5 s after the signal, with no film from this run).\n";
}

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error) {
    bool folderGiven = false;
    // Filled for each option, but read only in the message for a refused value.
    char limits[160];
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty string. It does not start with "--", so it is taken as the
        // folder.
        std::string argument = argv[i] ? argv[i] : "";
        // Returns at once: options after it are not read, even faulty ones.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return true;
        }
        // Only "--" marks an option, so a word like "-v" is taken as the folder.
        if (!argument.starts_with("--")) {
            if (folderGiven) {
                error = "a second folder " + Quoted(argument) + " (one production folder at most)";
                return false;
            }
            options.folder = argument;
            folderGiven = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Splits at the first '=': "--out=a=b.mp4" gives "a=b.mp4". "--fps=" gives an empty value
        // that still counts as given, so it does not take the next argument and is refused when
        // read.
        const size_t equals = argument.find('=');
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        // The name is checked before any value is taken, so an unknown option never takes the next
        // argument.
        const bool known = argument == "--size" || argument == "--fps" || argument == "--from" ||
                           argument == "--to" || argument == "--supersample" || argument == "--quality" ||
                           argument == "--out" || argument == "--log";
        if (!known) {
            error = "unknown option " + Quoted(argument);
            return false;
        }
        if (!hasValue) {
            // The next argument is taken whatever it is: "--out --fps" makes "--fps" the output
            // name, which is then judged as a file name.
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                error = argument + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        bool good = true;
        // A repeated option is read again, so the last one given is kept.
        if (argument == "--size") {
            good = ReadSize(value, options.width, options.height);
            std::snprintf(limits, sizeof limits, "WIDTHxHEIGHT, each 1 to %d", RenderTargets::MaxSize);
        } else if (argument == "--fps") {
            good = ReadInt(value, 1, RenderOptions::MaxFps, options.fps);
            std::snprintf(limits, sizeof limits, "a whole number of frames per second from 1 to %d",
                          RenderOptions::MaxFps);
        } else if (argument == "--from") {
            good = ReadBeat(value, options.from);
            std::snprintf(limits, sizeof limits, "a beat, a finite number not below 0");
        } else if (argument == "--to") {
            good = ReadBeat(value, options.to);
            std::snprintf(limits, sizeof limits, "a beat, a finite number not below 0");
        } else if (argument == "--supersample") {
            good = ReadInt(value, 1, RenderOptions::MaxSupersample, options.supersample);
            std::snprintf(limits, sizeof limits, "a whole number from 1 to %d",
                          RenderOptions::MaxSupersample);
        } else if (argument == "--quality") {
            good = ReadInt(value, 1, 100, options.quality);
            std::snprintf(limits, sizeof limits, "a whole number from 1 to 100");
        } else if (argument == "--log") {
            // --log and --out are stored before the verdict; a refused value still ends the parse
            // with false.
            good = !value.empty();
            options.log = value;
            std::snprintf(limits, sizeof limits, "the name of a file to write");
        } else {
            // The only known option left here is --out.
            good = !value.empty() && OutputKindOf(value).has_value();
            options.out = value;
            std::snprintf(limits, sizeof limits,
                          "a film ending in .mp4 or .mkv, or numbered images: a name with %%d (or %%0Nd) "
                          "ending in .png, .jpg or .jpeg");
        }
        if (!good) {
            error = argument + " " + Quoted(value) + " is not usable: it takes " + limits;
            return false;
        }
    }
    // Checked after the loop, so "--to 4 --from 8" is refused in either order. Equal beats pass.
    if (options.from && options.to && *options.to < *options.from) {
        char text[200];
        std::snprintf(text, sizeof text, "--to %g is before --from %g: the range has no frame",
                      static_cast<double>(*options.to), static_cast<double>(*options.from));
        error = text;
        return false;
    }
    // An empty --out means the default demo.mp4, a film. Images may have odd sides: "--size
    // 1921x1080" passes only with an image --out.
    const bool film = options.out.empty() || OutputKindOf(options.out) == OutputKind::Film;
    if (film && (options.width % 2 != 0 || options.height % 2 != 0)) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "--size %dx%d is not usable for a film: H.264 in yuv420p takes an even width and height",
            options.width, options.height);
        error = text;
        return false;
    }
    // Each side times the factor must fit a render target: "--size 5000x2000 --supersample 4"
    // draws at 20000 x 8000, past 16384, and is refused.
    const long long maxSide = RenderTargets::MaxSize;
    if (static_cast<long long>(options.width) * options.supersample > maxSide ||
        static_cast<long long>(options.height) * options.supersample > maxSide) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "--supersample %d renders %d x %d at %d x %d, over the largest render size %d: "
                      "choose a smaller --size or --supersample",
                      options.supersample, options.width, options.height, options.width * options.supersample,
                      options.height * options.supersample, RenderTargets::MaxSize);
        error = text;
        return false;
    }
    return true;
}
