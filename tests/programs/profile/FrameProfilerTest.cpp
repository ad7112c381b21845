/*
 * Tests the frame profiler's argument reading and its percentile helper. Each row of the argument
 * table gets a program name put in front of it, is parsed, and is then checked. A valid row must
 * match every parsed field. An invalid row only has to leave a non-empty error. The percentile
 * checks use unsorted input, so the helper has to order the values itself.
 */
#include "programs/profile/FrameProfiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FrameProfiler, ParsesItsArguments) {
    struct Case {
        std::vector<const char*> arguments;
        bool valid;
        // Only valid rows compare these fields, so invalid rows leave them at their defaults.
        uint32_t frames = 0;
        uint32_t every = 0;
        bool write = false;
        bool loops = false;
        std::string csv = "";
    };
    const Case cases[] = {
        {{}, true, 600, 1, false, false, ""},
        {{"120"}, true, 120, 1, false, false, ""},
        {{"--write", "30", "--loops"}, true, 30, 1, true, true, ""},
        {{"--every", "10", "--csv", "out.csv", "100000"}, true, 100000, 10, false, false, "out.csv"},
        {{"0"}, false},
        {{"-5"}, false},
        {{"12x"}, false},
        {{"10", "20"}, false},
        {{"--every", "0"}, false},
        {{"--every"}, false},
        {{"--csv"}, false},
        {{"--csv", ""}, false},
        {{"--video"}, false},
        {{"1000000000"}, false},
    };
    for (const Case& c : cases) {
        // ParseProfileOptions takes a main-style argv, so index 0 holds the program name and the
        // options start at index 1.
        std::vector<const char*> argv = {"lumo-profile"};
        std::string line;
        for (const char* argument : c.arguments) {
            argv.push_back(argument);
            line += std::string(" ") + argument;
        }
        SCOPED_TRACE("arguments:" + line);
        ProfileOptions options;
        std::string error;
        // An ASSERT inside the loop ends the whole test at the first row whose validity is wrong,
        // and the trace shows that row's arguments.
        ASSERT_EQ(ParseProfileOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.valid)
            << error;
        if (!c.valid) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.frames, c.frames);
        EXPECT_EQ(options.every, c.every);
        EXPECT_EQ(options.write, c.write);
        EXPECT_EQ(options.loops, c.loops);
        EXPECT_EQ(options.csvPath, c.csv);
    }
}

// Nearest rank picks the value at rank ceil(p / 100 x n) in ascending order. With 20 values, 50
// gives rank 10, which is 10.0, and 95 gives rank 19, which is 19.0.
TEST(FrameProfiler, NearestRankPercentiles) {
    const std::vector<double> twenty = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11,
                                        10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    EXPECT_EQ(Percentile(twenty, 50.0), 10.0);
    EXPECT_EQ(Percentile(twenty, 95.0), 19.0);
    EXPECT_EQ(Percentile(twenty, 100.0), 20.0);
    EXPECT_EQ(Percentile({7.5}, 95.0), 7.5);
    // Three values at 50 give rank ceil(1.5) = 2, the middle value 2.0. An empty input gives 0.0.
    EXPECT_EQ(Percentile({3.0, 1.0, 2.0}, 50.0), 2.0);
    EXPECT_EQ(Percentile({}, 50.0), 0.0);
}
