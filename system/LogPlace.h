#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One message of a shader compiler's log: the line of the compiled stage's
// text it names (as the driver counts them) and what it says about it.
struct ShaderLogLine {
    int line = 0;
    std::string_view text;
};

// What the engine is working on while it logs: a graph node, a node object of
// the document being loaded, a library stub, a line of a stub's text, a byte
// of a document's text, a shader stage and its compiler's messages. Code that
// works on such a thing keeps a LogPlaceScope for the time; the logger hands
// the places open at a call to every sink with the line (LogRecord), so that a
// sink can say where a line comes from (lumo-check) without reading its text.
// Each scope costs one copy of the place; nothing is formatted unless a line
// is written. Every field has a value that means "not set".
struct LogPlace {
    static constexpr int64_t NoId = INT64_MIN;
    static constexpr uint64_t NoByte = UINT64_MAX;

    const void* node = nullptr;          // a graph node (a Node)
    int64_t documentId = NoId;           // the "id" of a node object being loaded
    const char* stub = nullptr;          // a library stub's key
    const char* stage = nullptr;         // "vertex" or "fragment" while a shader stage compiles
    const char* openParameter = nullptr; // the stub parameter (of node) that nothing is connected to
    int line = 0;                        // a 1-based line of the stub text being read; 0 when none
    uint64_t byte = NoByte;              // an offset into the document text being read
    // The driver's messages about the stage or program, one per line of its
    // log that names a line; they view text that lives as long as the scope.
    std::span<const ShaderLogLine> shaderLog = {};
    // The line only restates a failure whose cause was logged before it
    // ("Fragment shader compilation failed." after the compiler's messages).
    bool restates = false;
};

namespace LogPlaces {
// Places kept per thread, innermost last. Past MaxDepth a scope is counted
// but not stored, so the innermost stored place is then an outer one.
constexpr size_t MaxDepth = 32;

size_t Depth();
// 0 is the outermost place; index < Depth().
const LogPlace& At(size_t index);
// The stored places, outermost first.
std::span<const LogPlace> Open();
// Each field from the innermost open place that sets it; restates when any
// open place does.
LogPlace Innermost();
} // namespace LogPlaces

class LogPlaceScope {
public:
    explicit LogPlaceScope(const LogPlace& place);
    ~LogPlaceScope();
    LogPlaceScope(const LogPlaceScope&) = delete;
    LogPlaceScope& operator=(const LogPlaceScope&) = delete;

    // The line the scope's work is at now (when it stored its place).
    void SetLine(int line);

private:
    LogPlace* stored;
};
