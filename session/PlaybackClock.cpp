#include "session/PlaybackClock.h"

#include "timeline/BeatTime.h"

#include <algorithm>
#include <cmath>

PlaybackClock::PlaybackClock(float beatsPerSecond, float playLength)
    : beatsPerSecond(beatsPerSecond), playLength(std::max(0.0f, playLength)) {}

void PlaybackClock::Start(uint32_t nowMs) {
    originMs = nowMs;
    paused = false;
    pausedBeat = 0.0f;
}

float PlaybackClock::Beat(uint32_t nowMs) const {
    return paused ? pausedBeat : RealTimeBeat(nowMs, originMs, beatsPerSecond);
}

void PlaybackClock::TogglePause(uint32_t nowMs) {
    if (paused) {
        originMs = OriginFor(nowMs, pausedBeat);
        paused = false;
    } else {
        pausedBeat = Beat(nowMs);
        paused = true;
    }
}

float PlaybackClock::SeekTo(uint32_t nowMs, float beat) {
    // NaN goes to the start.
    float target = beat > 0.0f ? std::min(beat, playLength) : 0.0f;
    if (paused) {
        pausedBeat = target;
    } else {
        originMs = OriginFor(nowMs, target);
    }
    return target;
}

float PlaybackClock::Retime(uint32_t nowMs, float newBeatsPerSecond, float newPlayLength) {
    const float beat = Beat(nowMs);
    beatsPerSecond = newBeatsPerSecond;
    playLength = std::max(0.0f, newPlayLength);
    if (beat > playLength && !paused) {
        // Held exactly at the end: a playing clock put there would be past
        // it a millisecond later.
        pausedBeat = beat;
        paused = true;
    }
    return SeekTo(nowMs, beat);
}

void PlaybackClock::Hold(uint32_t fromMs, uint32_t toMs) {
    if (!paused) {
        // Wrap-safe: the origin moves on by the unsigned difference.
        originMs += toMs - fromMs;
    }
}

// The origin that puts nowMs at beat, to the nearest millisecond. Unsigned
// arithmetic: an origin "before" the clock's zero wraps and still subtracts
// right.
uint32_t PlaybackClock::OriginFor(uint32_t nowMs, float beat) const {
    if (!(beatsPerSecond > 0.0f)) {
        return nowMs;
    }
    double ms = std::nearbyint(static_cast<double>(beat) * 1000.0 / static_cast<double>(beatsPerSecond));
    return nowMs - static_cast<uint32_t>(static_cast<int64_t>(ms));
}
