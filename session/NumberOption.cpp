#include "session/NumberOption.h"

std::optional<int> ReadWholeNumber(std::string_view text, int low, int high) {
    if (text.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Past high it can only grow: stop before it could overflow.
        if (value > high) {
            return std::nullopt;
        }
    }
    if (value < low) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}
