#pragma once

#include "system/Callback.h"
#include "system/LogPlace.h"

#include <cstdarg>
#include <span>
#include <string>

// The engine formats with C99's printf everywhere (%zu, %lld); GCC reads the
// plain "printf" archetype as Microsoft's older dialect when it targets
// MinGW, so GCC is told the GNU one, which is the same thing elsewhere.
#if defined(__GNUC__) && !defined(__clang__)
#define LUMO_PRINTF_FORMAT gnu_printf
#else
#define LUMO_PRINTF_FORMAT printf
#endif

enum class LogLevel : int { Info = 0, Warning = 1, Error = 2 };

// One log line as its sinks get it. What it says and where it comes from are
// fields of their own: a sink that wants the level, the message or the place
// reads them here and never takes the printed text apart. Everything pointed
// to is valid only for the duration of the sink call.
struct LogRecord {
    LogLevel level;
    const wchar_t* text;    // the printed line: the prefix, then the message
    const wchar_t* message; // the message alone: the end of text, after the prefix
    LogPlace place;         // where the engine was (LogPlaces::Innermost at the call)
    // Every place open at the call, outermost first: the chain of nodes whose
    // work met the line.
    std::span<const LogPlace> places;
};

using LogSink = Callback<const LogRecord&>;

// The process-wide logger. Every line is "prefix + message"; the prefix names
// the calling function and line (see LOG_* in system/Log.h). Text that is not a
// format (driver logs, names from documents) must go through "%s".
class Logger {
public:
    static constexpr size_t BufferSize = 30000;

    // Created on first use, so code running during static initialisation may log.
    static Logger& Instance();

    void AddSink(const LogSink& sink);
    void RemoveSink(const LogSink& sink);

    // Narrow printf format; "%s" takes a narrow string.
    void Print(LogLevel level, const wchar_t* prefix, const char* format, ...)
        __attribute__((format(LUMO_PRINTF_FORMAT, 4, 5)));
    // Wide format; on this platform a wide string argument is "%ls".
    void PrintWide(LogLevel level, const wchar_t* prefix, const wchar_t* format, ...);

private:
    Logger() = default;
    // Hands {level, the wide buffer} to every sink; the message starts
    // prefixLength characters into the buffer.
    void Dispatch(LogLevel level, size_t prefixLength);

    CallbackSet<const LogRecord&> sinks;
    char narrowBuffer[BufferSize] = {};
    wchar_t wideBuffer[BufferSize] = {};
};

// Writes each record's text and a newline to standard error, encoded as UTF-8
// (each widened byte goes back to the byte it came from).
void DebugOutputSinkFunction(void* target, const LogRecord& record);
inline LogSink DebugOutputSink() {
    return LogSink{nullptr, &DebugOutputSinkFunction};
}

// Converts a log text back to UTF-8 bytes: values in -128..255 are the bytes
// the narrow path widened; anything else is encoded as a code point.
std::string LogTextToUtf8(const wchar_t* text);
