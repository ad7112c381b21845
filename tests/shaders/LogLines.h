/*
 * Turns captured log lines into level-and-message pairs that tests can compare whole with
 * EXPECT_EQ, and gives gtest a readable printout for each pair.
 */
#pragma once

#include "support/LogCapture.h"

#include <ostream>
#include <string>
#include <vector>

// One captured log line as its level and message.
struct LoggedMessage {
    LogLevel level;
    std::string message;

    // The defaulted equality compares level, then message, which lets whole vectors and std::count
    // work on these pairs.
    bool operator==(const LoggedMessage&) const = default;
};

// Keeps only level and message, in capture order, and drops the line's other fields such as its
// text.
inline std::vector<LoggedMessage> LoggedMessages(const LogCapture& capture) {
    std::vector<LoggedMessage> result;
    for (const LogCapture::Line& line : capture.Lines()) {
        result.push_back({line.level, line.message});
    }
    return result;
}

inline void PrintTo(const LoggedMessage& m, std::ostream* os) {
    // Any level other than the three named prints as "?".
    const char* level = m.level == LogLevel::Info      ? "Info"
                        : m.level == LogLevel::Warning ? "Warning"
                        : m.level == LogLevel::Error   ? "Error"
                                                       : "?";
    *os << level << " " << m.message;
}
