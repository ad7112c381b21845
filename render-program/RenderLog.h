#pragma once

#include <cstdio>
#include <string>

struct LogRecord;

// Where lumo-render's log lines go when it is given a log file: every line
// into the file, and only Warnings and Errors on standard error, so a
// terminal shows the progress line and what went wrong. Without a file every
// line goes to standard error.
class RenderLog {
public:
    RenderLog() = default;
    ~RenderLog();
    RenderLog(const RenderLog&) = delete;
    RenderLog& operator=(const RenderLog&) = delete;

    // Starts the sinks; path empty: every line to standard error. False,
    // with the reason in error, when the file cannot be made (nothing is
    // then logged anywhere).
    bool Start(const std::string& path, std::string& error);

private:
    static void ToFile(void* target, const LogRecord& record);
    static void WarningsToStandardError(void* target, const LogRecord& record);

    std::FILE* file = nullptr;
    bool started = false;
};
