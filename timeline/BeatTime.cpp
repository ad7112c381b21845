/*
 * Converts clock milliseconds and frame indices into beat times, and counts the frames a capture
 * writes for a play length in beats. The video functions pass 60 frames per second to the film
 * ones. FilmFrameCount checks its estimate with FilmFrameBeat itself, so its count matches the
 * beats that callers compute for each frame.
 */
#include "timeline/BeatTime.h"

#include <cmath>

float RealTimeBeat(uint32_t nowMs, uint32_t originMs, float beatsPerSecond) {
    uint32_t elapsed = nowMs - originMs;
    return static_cast<float>(elapsed) * beatsPerSecond / 1000.0f;
}

float FilmFrameBeat(uint32_t frame, float beatsPerSecond, uint32_t framesPerSecond) {
    return static_cast<float>(frame) * beatsPerSecond / static_cast<float>(framesPerSecond);
}

float VideoFrameBeat(uint32_t frame, float beatsPerSecond) {
    return FilmFrameBeat(frame, beatsPerSecond, 60);
}

float BeatsPerSecond(float beatsPerMinute) {
    return beatsPerMinute / 60.0f;
}

uint32_t VideoFrameCount(float playLength, float beatsPerSecond) {
    return FilmFrameCount(playLength, beatsPerSecond, 60);
}

uint32_t FilmFrameCount(float playLength, float beatsPerSecond, uint32_t framesPerSecond) {
    if (framesPerSecond == 0 || !(beatsPerSecond > 0.0f) || !std::isfinite(beatsPerSecond) ||
        !(playLength >= 0.0f) || !std::isfinite(playLength)) {
        return 0;
    }
    // An estimate from the division, corrected against the loop's own beat
    // formula so that rounding never puts it one frame off.
    double estimate = std::floor(static_cast<double>(playLength) * static_cast<double>(framesPerSecond) /
                                 static_cast<double>(beatsPerSecond));
    if (estimate >= 4294967294.0) {
        return 0;
    }
    uint32_t last = static_cast<uint32_t>(estimate);
    while (last > 0 && FilmFrameBeat(last, beatsPerSecond, framesPerSecond) > playLength) {
        --last;
    }
    while (last < 4294967294u && !(FilmFrameBeat(last + 1, beatsPerSecond, framesPerSecond) > playLength)) {
        ++last;
    }
    // Frames 0 through last make last + 1: for 1 beat at 2 beats per second and 60 fps, the
    // estimate is 30, frame 30 sits at exactly beat 1, frame 31 is beyond it, so 31.
    return last + 1;
}
