#pragma once

#include "system/Logger.h"

#include <string>
#include <vector>

// Records every log line (as UTF-8) while it lives.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture() { Logger::Instance().AddSink(Sink()); }
    ~LogCapture() { Logger::Instance().RemoveSink(Sink()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return lines; }
    void Clear() { lines.clear(); }

    // True when some line contains the text.
    bool Contains(const std::string& text) const {
        for (const Line& line : lines) {
            if (line.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // True when some line of the level contains the text.
    bool Contains(LogLevel level, const std::string& text) const {
        for (const Line& line : lines) {
            if (line.level == level && line.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (const Line& line : lines) {
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    static void Record(void* target, const LogRecord& record) {
        static_cast<LogCapture*>(target)->lines.push_back({record.level, LogTextToUtf8(record.text)});
    }
    LogSink Sink() { return LogSink{this, &LogCapture::Record}; }

    std::vector<Line> lines;
};
