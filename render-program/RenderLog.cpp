/*
 * Routes Logger output for a render run. Start adds either the debug-output sink or, with a log
 * file, one sink that writes every record to the file and one that forwards non-Info records to
 * the debug output. The destructor removes the sinks Start added and closes the file.
 */
#include "render-program/RenderLog.h"

#include "system/Logger.h"

#include <cerrno>
#include <cstring>

RenderLog::~RenderLog() {
    if (!started) {
        return;
    }
    if (file) {
        // Sinks are removed by the same target and function pair they were added with.
        Logger::Instance().RemoveSink(LogSink{this, &RenderLog::ToFile});
        Logger::Instance().RemoveSink(LogSink{this, &RenderLog::WarningsToStandardError});
        std::fclose(file);
    } else {
        Logger::Instance().RemoveSink(DebugOutputSink());
    }
}

bool RenderLog::Start(const std::string& path, std::string& error) {
    if (path.empty()) {
        Logger::Instance().AddSink(DebugOutputSink());
        started = true;
        return true;
    }
    file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    Logger::Instance().AddSink(LogSink{this, &RenderLog::ToFile});
    Logger::Instance().AddSink(LogSink{this, &RenderLog::WarningsToStandardError});
    started = true;
    return true;
}

void RenderLog::ToFile(void* target, const LogRecord& record) {
    auto* log = static_cast<RenderLog*>(target);
    std::string text = LogTextToUtf8(record.text);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), log->file);
    // A line is on disk before the next frame starts: the log of a run that
    // is killed is whole up to its end.
    std::fflush(log->file);
}

void RenderLog::WarningsToStandardError(void*, const LogRecord& record) {
    // Every level but Info passes, so Warnings and Errors also reach the terminal.
    if (record.level != LogLevel::Info) {
        DebugOutputSinkFunction(nullptr, record);
    }
}
