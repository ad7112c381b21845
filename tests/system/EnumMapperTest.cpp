/*
 * Checks EnumMapper's two lookups over one table that holds a repeated value and an empty-named
 * entry. Value to name takes the first matching pair, and logs one Error and gives null when none
 * matches. Name to value compares whole names, case-sensitively, and gives -1 without logging when
 * none matches.
 */
#include "system/EnumMapper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value -1 in the last pair is still reported as unknown by GetStringFromEnum, as the next
// test expects.
const EnumEntry<char> colours[] = {
    {"red", 0}, {"green", 1}, {"greenish", 1}, {"blue", 5}, {"", -1},
};

} // namespace

TEST(EnumMapper, FindsNamesByValue) {
    EXPECT_STREQ(EnumMapper<char>::GetStringFromEnum(colours, 0), "red");
    EXPECT_STREQ(EnumMapper<char>::GetStringFromEnum(colours, 1), "green"); // the first pair wins
    EXPECT_STREQ(EnumMapper<char>::GetStringFromEnum(colours, 5), "blue");
}

TEST(EnumMapper, UnknownValueIsLoggedAndGivesNull) {
    for (int value : {2, -1, 99}) {
        // Made inside the loop so that each value's log lines are counted alone.
        LogCapture capture;
        EXPECT_EQ(EnumMapper<char>::GetStringFromEnum(colours, value), nullptr);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
        std::string expected = "GetStringFromEnum: Unknown enum: " + std::to_string(value) + ".";
        EXPECT_EQ(capture.Lines()[0].message, expected);
    }
}

TEST(EnumMapper, FindsValuesByExactName) {
    struct Case {
        std::string_view name;
        int value;
    };
    // The string_view of length 4 over "blue!" checks that only the given length is compared, so
    // it finds "blue".
    const Case cases[] = {
        {"red", 0},      {"green", 1},
        {"greenish", 1}, {"blue", 5},
        {"Red", -1},     {"gree", -1},
        {"", -1},        {"blue ", -1},
        {"bluex", -1},   {std::string_view("blue!", 4), 5}, // a name given by length, not terminated
    };
    LogCapture capture;
    for (const Case& c : cases) {
        EXPECT_EQ(EnumMapper<char>::GetEnumFromString(colours, c.name), c.value) << c.name;
    }
    EXPECT_TRUE(capture.Lines().empty());
}
