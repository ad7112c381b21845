#pragma once

#include "support/LogCapture.h"

#include <ostream>
#include <string>
#include <vector>

// One captured log line split into the function its prefix names and the message after the prefix.
struct LoggedMessage {
    LogLevel level;
    std::string function;
    std::string message;

    bool operator==(const LoggedMessage&) const = default;
};

inline std::vector<LoggedMessage> SplitLogLines(const LogCapture& capture) {
    std::vector<LoggedMessage> result;
    for (const LogCapture::Line& line : capture.Lines()) {
        const size_t call = line.text.find("():");
        const size_t end = line.text.find("]: ");
        if (line.text.empty() || line.text[0] != '[' || call == std::string::npos ||
            end == std::string::npos) {
            result.push_back({line.level, "", line.text});
            continue;
        }
        result.push_back({line.level, line.text.substr(1, call - 1), line.text.substr(end + 3)});
    }
    return result;
}

inline std::string LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "Info";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Error:
        return "Error";
    }
    return "?";
}

inline void PrintTo(const LoggedMessage& m, std::ostream* os) {
    *os << LevelName(m.level) << " [" << m.function << "] " << m.message;
}
