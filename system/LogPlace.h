#pragma once

#include <cstddef>
#include <cstdint>

// What the engine is working on while it logs: a graph node, a node object of
// the document being loaded, a library stub, a line of a stub's text, a shader
// stage. Code that works on such a thing keeps a LogPlaceScope for the time;
// a log sink that wants to say where a line comes from (lumo-check) reads the
// places from inside its call. Each scope costs two stores; nothing is
// formatted unless a line is written.
struct LogPlace {
    static constexpr int64_t NoId = INT64_MIN;

    const void* node = nullptr;  // a graph node (a Node)
    int64_t documentId = NoId;   // the "id" of a node object being loaded
    const char* stub = nullptr;  // a library stub's key
    const char* stage = nullptr; // "vertex" or "fragment" while a shader stage compiles
    int line = 0;                // a 1-based line of the stub text being read; 0 when none
};

namespace LogPlaces {
// Places kept per thread, innermost last. Past MaxDepth a scope is counted
// but not stored, so the innermost stored place is then an outer one.
constexpr size_t MaxDepth = 32;

size_t Depth();
// 0 is the outermost place; index < Depth().
const LogPlace& At(size_t index);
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
