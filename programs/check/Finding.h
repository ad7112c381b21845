#pragma once

#include "system/Logger.h"

#include <cstdint>
#include <optional>
#include <string>

// A document node as a finding names it.
struct FindingNode {
    int64_t id = 0;
    std::string className; // as the document writes it; empty when unknown
    std::string name;      // its "name"; empty when it has none
};

// One problem lumo-check reports, with where it is.
struct Finding {
    LogLevel level = LogLevel::Error;
    // What was being checked: "engine/main" (the stub folder and the engine's
    // own programs), "loading.lumo", "demo.lumo" or "demo.mp3".
    std::string source;
    std::optional<FindingNode> node;   // the node the problem is about
    std::optional<FindingNode> within; // the document node whose work met it (a pass compiling a stub)
    std::string stub;                  // a library stub's key
    int line = 0;                      // 1-based line of the stub's text; 0 when none
    std::optional<uint64_t> byte;      // offset into the document text
    std::optional<float> beat;         // the beat of the frame being drawn
    std::string message;               // the logged message, without the line's prefix
};

// "info", "warning" or "error", as both report forms write a level.
const char* LevelName(LogLevel level);
