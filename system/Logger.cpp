/*
 * Implements the process-wide logger. A call formats its message after the caller's prefix into
 * one member wide buffer, then Dispatch hands every sink a record pointing into that buffer,
 * together with the open places from LogPlaces. Because the buffers are members, each call
 * overwrites the previous line's text. Narrow messages are widened byte by byte, and LogTextToUtf8
 * turns a record's text back into bytes for output.
 */
#include "system/Logger.h"

#include <cstdio>
#include <cwchar>

Logger& Logger::Instance() {
    // Never destroyed: objects torn down during static destruction may still log.
    static Logger* instance = new Logger();
    return *instance;
}

void Logger::AddSink(const LogSink& sink) {
    sinks.insert(sink);
}

void Logger::RemoveSink(const LogSink& sink) {
    sinks.erase(sink);
}

void Logger::Print(LogLevel level, const wchar_t* prefix, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Output longer than BufferSize - 1 is cut there; a negative result leaves an empty message.
    int written = std::vsnprintf(narrowBuffer, BufferSize, format, args);
    va_end(args);
    if (written < 0) {
        narrowBuffer[0] = 0;
    }

    // The prefix is copied first, and its length marks where the message starts for
    // LogRecord.message.
    size_t out = 0;
    for (const wchar_t* p = prefix; *p && out < BufferSize - 1; ++p) {
        wideBuffer[out++] = *p;
    }
    const size_t prefixLength = out;
    // Each byte becomes one wide character holding its value as a signed byte.
    for (const char* p = narrowBuffer; *p && out < BufferSize - 1; ++p) {
        // With a signed wchar_t, byte 0xC3 becomes -61, which LogTextToUtf8 turns back into 0xC3
        // through c & 0xFF.
        wideBuffer[out++] = static_cast<wchar_t>(static_cast<signed char>(*p));
    }
    wideBuffer[out] = 0;
    Dispatch(level, prefixLength);
}

void Logger::PrintWide(LogLevel level, const wchar_t* prefix, const wchar_t* format, ...) {
    size_t out = 0;
    for (const wchar_t* p = prefix; *p && out < BufferSize - 1; ++p) {
        wideBuffer[out++] = *p;
    }
    wideBuffer[out] = 0;

    va_list args;
    va_start(args, format);
    // Formats straight after the prefix into the space left, so the prefix is never cut by a long
    // message.
    int written = std::vswprintf(wideBuffer + out, BufferSize - out, format, args);
    va_end(args);
    if (written < 0) {
        // vswprintf reports truncation as failure without saying how much it
        // wrote; the buffer holds the cut text, so make sure it is terminated.
        wideBuffer[BufferSize - 1] = 0;
    }
    Dispatch(level, out);
}

void Logger::Dispatch(LogLevel level, size_t prefixLength) {
    // With no sinks the places are never gathered, so logging costs only the formatting.
    if (sinks.empty()) {
        return;
    }
    const LogRecord record{level, wideBuffer, wideBuffer + prefixLength, LogPlaces::Innermost(),
                           LogPlaces::Open()};
    for (const LogSink& sink : sinks) {
        sink(record);
    }
}

std::string LogTextToUtf8(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p) {
        long c = static_cast<long>(*p);
        // Negative values are widened bytes and go out unchanged. Other values are encoded as code
        // points: 0xE9 falls in the two-byte branch and becomes 0xC3 0xA9.
        if (c < 0 && c >= -128) {
            out.push_back(static_cast<char>(c & 0xFF));
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x110000) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Values at or above 0x110000 are not code points and become a single '?'.
            out.push_back('?');
        }
    }
    return out;
}

void DebugOutputSinkFunction(void*, const LogRecord& record) {
    std::string text = LogTextToUtf8(record.text);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Flushed each time so a line is out before a crash or an abort.
    std::fflush(stderr);
}
