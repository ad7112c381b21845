#pragma once

#include "programs/check/Finding.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The music file a production plays.
constexpr const char* MusicFile = "demo.mp3";

// What became of demo.mp3.
enum class MusicCheck {
    NotChecked, // the check stopped before
    Missing,    // no file: the demo plays silent, which is allowed
    Refused,    // the player would not play it (an Error finding says why)
    Playable,
};

// Everything one check found, for the text and the JSON writer.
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

// "SIGINT", "SIGTERM", or "a signal" for any other.
const char* SignalName(int signal);
