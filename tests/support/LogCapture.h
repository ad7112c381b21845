#pragma once

#include "system/Logger.h"

#include <string>
#include <vector>

// Records every log line (as UTF-8) while it lives. Lookups match the
// record's level and message, never the prefix of the printed line.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;    // the printed line: prefix, then message
        std::string message; // the record's message alone
    };

    LogCapture() { Logger::Instance().AddSink(Sink()); }
    ~LogCapture() { Logger::Instance().RemoveSink(Sink()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return lines; }
    void Clear() { lines.clear(); }

    // True when some message contains the text.
    bool Contains(const std::string& text) const {
        for (const Line& line : lines) {
            if (line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // True when some message of the level contains the text.
    bool Contains(LogLevel level, const std::string& text) const {
        for (const Line& line : lines) {
            if (line.level == level && line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // True when some line of the level has exactly this message.
    bool Has(LogLevel level, const std::string& message) const {
        for (const Line& line : lines) {
            if (line.level == level && line.message == message) {
                return true;
            }
        }
        return false;
    }
    // How many messages contain the text.
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const Line& line : lines) {
            n += line.message.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    static void Record(void* target, const LogRecord& record) {
        static_cast<LogCapture*>(target)->lines.push_back(
            {record.level, LogTextToUtf8(record.text), LogTextToUtf8(record.message)});
    }
    LogSink Sink() { return LogSink{this, &LogCapture::Record}; }

    std::vector<Line> lines;
};
