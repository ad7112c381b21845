#pragma once

#include <optional>
#include <string_view>

// The programs' numeric command-line values ("--fps 30", "--frames 4",
// "--every 2"). A whole number is written in decimal digits alone: no sign,
// no space, no point; leading zeros are allowed. Empty for any other text and
// for a number outside low to high (low not below 0), also one too large for
// any integer type.
std::optional<int> ReadWholeNumber(std::string_view text, int low, int high);
