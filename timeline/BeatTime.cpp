#include "timeline/BeatTime.h"

#include <cmath>

float RealTimeBeat(uint32_t nowMs, uint32_t originMs, float beatsPerSecond) {
    uint32_t elapsed = nowMs - originMs;
    return static_cast<float>(elapsed) * beatsPerSecond / 1000.0f;
}

float VideoFrameBeat(uint32_t frame, float beatsPerSecond) {
    return static_cast<float>(frame) * beatsPerSecond / 60.0f;
}

float BeatsPerSecond(float beatsPerMinute) {
    return beatsPerMinute / 60.0f;
}

uint32_t VideoFrameCount(float playLength, float beatsPerSecond) {
    if (!(beatsPerSecond > 0.0f) || !std::isfinite(beatsPerSecond) || !(playLength >= 0.0f) ||
        !std::isfinite(playLength)) {
        return 0;
    }
    // An estimate from the division, corrected against the loop's own beat
    // formula so that rounding never puts it one frame off.
    double estimate =
        std::floor(static_cast<double>(playLength) * 60.0 / static_cast<double>(beatsPerSecond));
    if (estimate >= 4294967294.0) {
        return 0;
    }
    uint32_t last = static_cast<uint32_t>(estimate);
    while (last > 0 && VideoFrameBeat(last, beatsPerSecond) > playLength) {
        --last;
    }
    while (last < 4294967294u && !(VideoFrameBeat(last + 1, beatsPerSecond) > playLength)) {
        ++last;
    }
    return last + 1;
}
