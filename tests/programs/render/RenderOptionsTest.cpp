/*
 * Tests how lumo-render reads its command line and the helpers that time a film's frames.
 * ParseRenderArguments turns a list of strings into a main-style argv and returns the success
 * flag, the options and the error text together, so each test can check any of them. The tables
 * cover the defaults, --help, both spellings of every option, each refusal message, and the beat
 * and count of film frames. The film-frame results are also compared against the video mode's
 * helpers at 60 fps.
 */
#include "programs/render/RenderOptions.h"
#include "timeline/BeatTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the three results of one ParseRenderOptions call. The options are only meaningful when ok
// is true.
struct ParsedRenderOptions {
    bool ok = false;
    RenderOptions options;
    std::string error;
};

// The vector is taken by value, so putting the program name in front leaves the caller's list
// untouched. The const char pointers point into that local vector's strings, which stay valid
// because the vector is not changed again before the parse returns.
ParsedRenderOptions ParseRenderArguments(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "lumo-render");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    ParsedRenderOptions parsed;
    parsed.ok = ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

} // namespace

// Parsing no arguments gives the folder ".", no beat range and an empty --out.
TEST(RenderOptions, WithoutArgumentsAWholeFilmOfTheFolderAt1080pAnd60Fps) {
    ParsedRenderOptions parsed = ParseRenderArguments({});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.folder, ".");
    EXPECT_EQ(parsed.options.width, 1920);
    EXPECT_EQ(parsed.options.height, 1080);
    EXPECT_EQ(parsed.options.fps, 60);
    EXPECT_FALSE(parsed.options.from.has_value());
    EXPECT_FALSE(parsed.options.to.has_value());
    EXPECT_EQ(parsed.options.supersample, 1);
    EXPECT_EQ(parsed.options.quality, RenderOptions::DefaultQuality);
    EXPECT_EQ(parsed.options.out, "");
}

// --help or -h ends the reading wherever it stands; as a value it is one.
TEST(RenderOptions, HelpEndsTheReading) {
    // The third list has a valid folder and --fps before --help. The unknown --frobnicate comes
    // after it and is never refused, because reading has already stopped.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"prod", "--fps", "24", "--help", "--frobnicate"}}) {
        ParsedRenderOptions parsed = ParseRenderArguments(arguments);
        EXPECT_TRUE(parsed.ok) << parsed.error;
        EXPECT_TRUE(parsed.options.help);
    }
    // Here "-h" is taken as the value of --out, so help stays false and the parse is still
    // refused.
    ParsedRenderOptions value = ParseRenderArguments({"--out", "-h"});
    EXPECT_FALSE(value.ok);
    EXPECT_FALSE(value.options.help);
    EXPECT_FALSE(ParseRenderArguments({}).options.help);
}

TEST(RenderOptions, ReadsEveryOptionAsNextArgumentOrAfterEquals) {
    // The same eight options are built twice, as "--opt value" and as "--opt=value", and both must
    // give identical options.
    for (bool equals : {false, true}) {
        std::vector<std::string> arguments;
        auto add = [&](const std::string& option, const std::string& value) {
            if (equals) {
                arguments.push_back(option + "=" + value);
            } else {
                arguments.push_back(option);
                arguments.push_back(value);
            }
        };
        arguments.push_back("prod");
        add("--size", "640x360");
        add("--fps", "24");
        add("--from", "1.5");
        add("--to", "8");
        add("--supersample", "3");
        add("--quality", "75");
        // An upper-case extension and a padded %05d are both accepted for an image sequence.
        add("--out", "f-%05d.PNG");
        add("--log", "render.log");
        ParsedRenderOptions parsed = ParseRenderArguments(arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.folder, "prod");
        EXPECT_EQ(parsed.options.width, 640);
        EXPECT_EQ(parsed.options.height, 360);
        EXPECT_EQ(parsed.options.fps, 24);
        EXPECT_EQ(parsed.options.from, 1.5f);
        EXPECT_EQ(parsed.options.to, 8.0f);
        EXPECT_EQ(parsed.options.supersample, 3);
        EXPECT_EQ(parsed.options.quality, 75);
        EXPECT_EQ(parsed.options.out, "f-%05d.PNG");
        EXPECT_EQ(parsed.options.log, "render.log");
    }
}

// Every refusal names the option and, for a value, the value and what it takes.
TEST(RenderOptions, RefusesWithAMessageNamingTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each message is matched as a substring, so a row may give only its first part. The first row
    // of each option spells out the whole rule.
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--video"}, "unknown option \"--video\""},
        {{"a", "b"}, "a second folder \"b\""},
        {{"--fps"}, "--fps needs a value"},
        {{"--size", "0x100"}, "--size \"0x100\" is not usable: it takes WIDTHxHEIGHT, each 1 to 16384"},
        {{"--size", "16385x100"}, "--size \"16385x100\" is not usable"},
        {{"--size", "100"}, "--size \"100\" is not usable"},
        {{"--size", "100x"}, "--size \"100x\" is not usable"},
        {{"--size", "10x10x10"}, "--size \"10x10x10\" is not usable"},
        {{"--fps", "0"},
         "--fps \"0\" is not usable: it takes a whole number of frames per second from 1 to 240"},
        {{"--fps", "241"}, "--fps \"241\" is not usable"},
        {{"--fps", "29.97"}, "--fps \"29.97\" is not usable"},
        {{"--from", "-1"}, "--from \"-1\" is not usable: it takes a beat, a finite number not below 0"},
        {{"--to", "inf"}, "--to \"inf\" is not usable"},
        {{"--to", "nan"}, "--to \"nan\" is not usable"},
        {{"--from", "4", "--to", "2"}, "--to 2 is before --from 4: the range has no frame"},
        {{"--supersample", "5"}, "--supersample \"5\" is not usable: it takes a whole number from 1 to 4"},
        {{"--supersample", "0"}, "--supersample \"0\" is not usable"},
        {{"--quality", "101"}, "--quality \"101\" is not usable: it takes a whole number from 1 to 100"},
        {{"--log", ""}, "--log \"\" is not usable: it takes the name of a file to write"},
        {{"--out", "film.avi"}, "--out \"film.avi\" is not usable: it takes a film ending in .mp4 or .mkv"},
        {{"--out", "frame.png"}, "--out \"frame.png\" is not usable"},
        {{"--out", "f-%s.png"}, "--out \"f-%s.png\" is not usable"},
        {{"--out", "f-%d-%d.png"}, "--out \"f-%d-%d.png\" is not usable"},
        {{"--out", "f-%d.mp4"}, "--out \"f-%d.mp4\" is not usable"},
        {{"--size", "33x18"},
         "--size 33x18 is not usable for a film: H.264 in yuv420p takes an even width and height"},
        {{"--size", "32x17", "--out", "f.mkv"}, "--size 32x17 is not usable for a film"},
        {{"--size", "8192x100", "--supersample", "3", "--out", "f%d.png"},
         "--supersample 3 renders 8192 x 100 at 24576 x 300, over the largest render size 16384"},
    };
    for (const Case& c : cases) {
        ParsedRenderOptions parsed = ParseRenderArguments(c.arguments);
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
    }
}

// Frame n is at beat n x BPM / (60 x fps); the film ends with the last frame
// not past the play length.
TEST(FilmFrames, BeatRuleAndFrameCountAt24_30And60Fps) {
    struct Case {
        float bpm;
        float playLength;
        uint32_t fps;
        uint32_t frames;
    };
    // 120 BPM is 2 beats per second, so 4 beats last 2 s. At 60 fps that is frames 0 to 120, which
    // makes 121. 600 BPM is 10 beats per second, so 1 beat is 0.1 s. At 24 fps that is 2.4 frames,
    // so frames 0 to 2 make 3. A play length of 0 still gives frame 0.
    const Case cases[] = {
        {120.0f, 4.0f, 60, 121}, {120.0f, 4.0f, 30, 61}, {120.0f, 4.0f, 24, 49}, {600.0f, 1.0f, 60, 7},
        {600.0f, 1.0f, 30, 4},   {600.0f, 1.0f, 24, 3},  {135.0f, 7.3f, 24, 78}, {135.0f, 0.0f, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.bpm) + " BPM");
        const float bps = BeatsPerSecond(c.bpm);
        EXPECT_EQ(FilmFrameCount(c.playLength, bps, c.fps), c.frames);
        // These two checks pin the count exactly: the last frame is at or before the play length,
        // and the next one is past it.
        EXPECT_LE(FilmFrameBeat(c.frames - 1, bps, c.fps), c.playLength);
        EXPECT_GT(FilmFrameBeat(c.frames, bps, c.fps), c.playLength);
        // Frame fps comes one second in, so its beat equals the beats per second.
        EXPECT_EQ(FilmFrameBeat(c.fps, bps, c.fps), bps) << "one second of frames is one second of music";
    }
    // 0 fps gives a count of 0.
    EXPECT_EQ(FilmFrameCount(4.0f, 2.0f, 0), 0u);
}

// At 60 fps the film's frames are the video mode's, to the bit.
TEST(FilmFrames, At60FpsEveryBeatIsTheVideoModes) {
    // 137 / 60 and 1.3 are not exact in float. memcmp compares the bit patterns, which is stricter
    // than == and catches any difference in rounding between the two formulas.
    for (float bps : {2.0f, 2.25f, 1.3f, 137.0f / 60.0f}) {
        for (uint32_t frame = 0; frame < 5000; frame += 7) {
            const float film = FilmFrameBeat(frame, bps, 60);
            const float video = VideoFrameBeat(frame, bps);
            ASSERT_EQ(std::memcmp(&film, &video, sizeof film), 0) << frame;
        }
        // The frame counts must also agree, here for 9.7 beats.
        EXPECT_EQ(FilmFrameCount(9.7f, bps, 60), VideoFrameCount(9.7f, bps));
    }
}
