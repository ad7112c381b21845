#pragma once

#include "system/Logger.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// lumo-check: loads a production's two documents and the engine's stubs the
// way the player starts, builds and compiles every pass, and reports every
// problem as a finding that names where it is.

// A document node as a finding names it.
struct FindingNode {
    int64_t id = 0;
    std::string className; // as the document writes it; empty when unknown
    std::string name;      // its "name"; empty when it has none
};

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
    std::string message;               // the log line without its prefix
};

// What became of demo.mp3.
enum class MusicCheck {
    NotChecked, // the check stopped before
    Missing,    // no file: the demo plays silent, which is allowed
    Refused,    // the player would not play it (an Error finding says why)
    Playable,
};

struct CheckReport {
    std::string folder;
    std::vector<Finding> findings;
    // Of the demo, when the player could read them.
    std::optional<float> bpm;
    std::optional<float> lengthBeats;
    std::array<int, 8> clipsPerTrack{};
    // "node" names of both documents, with how many nodes use each.
    std::map<std::string, int> classes;
    MusicCheck music = MusicCheck::NotChecked;
    std::optional<double> musicSeconds; // when playable
    // The beats of the demo's frames that were drawn, in order.
    std::vector<float> frameBeats;
    // SIGINT or SIGTERM when one stopped the check before its end; 0 otherwise.
    int interruptedBy = 0;

    int Count(LogLevel level) const;
};

// The demo frames drawn unless "--frames" says otherwise, and the most it takes.
constexpr int DefaultCheckFrames = 4;
constexpr int MaxCheckFrames = 1000;

// Runs every check in folder (the working folder while it runs; it is made
// current and restored). Needs no display: opens SDL's offscreen video
// driver, or a hidden window when that fails. Then draws the loading screen
// once and frames of the demo at evenly spaced beats, the first at beat 0
// and the last at the last beat (one frame: beat 0), so that what is only
// logged while drawing becomes a finding too. Stops after the step it is in
// when SIGINT or SIGTERM arrives while RunCheck runs.
CheckReport CheckProduction(const std::string& folder, int frames = DefaultCheckFrames);

// The findings as lines, then the summary.
void WriteText(const CheckReport& report, FILE* out);
// One JSON document: {"folder", "findings": [...], "summary": {...}}.
void WriteJson(const CheckReport& report, FILE* out);

// The entry of lumo-check: "lumo-check [folder] [--json] [--frames N]".
// Returns 0 when no finding is at Error level, 1 otherwise, 2 for a bad
// command line, and 128 + the signal's number (130, 143) when SIGINT or
// SIGTERM stopped the check; a second such signal ends it at once.
int RunCheck(int argc, char** argv);
