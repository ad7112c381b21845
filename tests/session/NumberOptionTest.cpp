#include "session/NumberOption.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct WholeNumberCase {
    std::string_view text;
    int low;
    int high;
    std::optional<int> expected;
};

// The shapes every program's numeric option shares: digits only, the range
// inclusive at both ends, and numbers far past any integer refused rather
// than wrapped.
const WholeNumberCase WholeNumberCases[] = {
    {"0", 0, 1000, 0},
    {"1000", 0, 1000, 1000},
    {"1001", 0, 1000, std::nullopt},
    {"0", 1, 240, std::nullopt},
    {"007", 1, 240, 7},
    {"", 0, 10, std::nullopt},
    {"-1", 0, 10, std::nullopt},
    {"+1", 0, 10, std::nullopt},
    {" 1", 0, 10, std::nullopt},
    {"1 ", 0, 10, std::nullopt},
    {"1.0", 0, 10, std::nullopt},
    {"1e2", 0, 1000, std::nullopt},
    {"0x10", 0, 1000, std::nullopt},
    {"99999999999999999999999999", 0, 100000000, std::nullopt},
    {"2147483647", 0, 2147483647, 2147483647},
    {"2147483648", 0, 2147483647, std::nullopt},
};

TEST(NumberOption, ReadsWholeNumbersInRangeOnly) {
    for (const WholeNumberCase& c : WholeNumberCases) {
        EXPECT_EQ(ReadWholeNumber(c.text, c.low, c.high), c.expected)
            << "\"" << c.text << "\" in " << c.low << " to " << c.high;
    }
}

} // namespace
