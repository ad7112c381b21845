#pragma once

#include <cstdint>

// Beat arithmetic shared by the frame loop, the playback clock, video
// capture and the profiler. All in single precision, multiplied first and
// divided second, so every caller gets the same beat for the same frame.

float BeatsPerSecond(float beatsPerMinute);

// Beat time from the millisecond clock: the difference is taken in unsigned
// 32 bits, so a wrap of the clock between origin and now is harmless.
float RealTimeBeat(uint32_t nowMs, uint32_t originMs, float beatsPerSecond);

// Beat time of frame n of a film at framesPerSecond: n x beatsPerSecond /
// framesPerSecond (above 0). At 60 it is VideoFrameBeat to the bit.
float FilmFrameBeat(uint32_t frame, float beatsPerSecond, uint32_t framesPerSecond);

// Beat time of a video frame: every frame is 1/60 s of music.
float VideoFrameBeat(uint32_t frame, float beatsPerSecond);

// The number of frames a video capture writes for a play length in beats:
// every frame n with VideoFrameBeat(n) not beyond the length. 0 when the
// figures give none or too many to count.
uint32_t VideoFrameCount(float playLength, float beatsPerSecond);

// The same for a film at framesPerSecond: every frame n with FilmFrameBeat(n)
// not beyond the length. 0 also for a rate of 0.
uint32_t FilmFrameCount(float playLength, float beatsPerSecond, uint32_t framesPerSecond);
