/*
 * Checks that ParseOptions turns on video or window only when the single argument after the
 * program name is exactly --video or --window, parsing a null-terminated argv built for each case.
 */
#include "programs/player/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Options, OnlyOneExactArgumentSelectsAMode) {
    struct Case {
        std::vector<const char*> arguments; // after the program name
        bool video;
        bool window;
    };
    // Other letter case, trailing spaces, prefixes and extra arguments all leave both modes off.
    const Case cases[] = {
        {{}, false, false},
        {{"--video"}, true, false},
        {{"--window"}, false, true},
        {{"--Video"}, false, false},
        {{"--WINDOW"}, false, false},
        {{"--video "}, false, false},
        {{"--videos"}, false, false},
        {{"-video"}, false, false},
        {{"--vide"}, false, false},
        {{""}, false, false},
        {{"--video", "--window"}, false, false},
        {{"--window", "--video"}, false, false},
        {{"--video", "x"}, false, false},
        {{"--window", ""}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"lumo-player"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The trailing null matches the argv main receives, while the count passed leaves it out,
        // so {"--video"} gives a count of 2.
        argv.push_back(nullptr);
        PlayerOptions options = ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
        // Quoting each argument keeps empty or space-padded ones visible in failure messages.
        std::string what = "arguments:";
        for (const char* a : c.arguments) {
            what += " \"" + std::string(a) + "\"";
        }
        EXPECT_EQ(options.video, c.video) << what;
        EXPECT_EQ(options.window, c.window) << what;
    }
}
