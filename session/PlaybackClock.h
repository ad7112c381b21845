#pragma once

#include <cstdint>

// The beat clock of a real-time run, with the pause and seek of the windowed
// mode. Beat time is (now - origin) x beats per second, taken from the
// 32-bit millisecond clock as the frame loop does (the difference is
// wrap-safe); a seek moves the origin, a pause holds the beat.
class PlaybackClock {
public:
    PlaybackClock(float beatsPerSecond, float playLength);

    // Beat 0 at nowMs, playing.
    void Start(uint32_t nowMs);
    // The beat at nowMs: while paused, the beat the pause began at.
    float Beat(uint32_t nowMs) const;
    bool Paused() const { return paused; }
    // Pauses at the current beat, or resumes from the paused beat.
    void TogglePause(uint32_t nowMs);
    // Moves to beat, kept within 0 and the play length; a paused clock stays
    // paused there. Returns the beat moved to.
    float SeekTo(uint32_t nowMs, float beat);
    float SeekBy(uint32_t nowMs, float beats) { return SeekTo(nowMs, Beat(nowMs) + beats); }
    // Where the music is at a beat, in seconds.
    float Seconds(float beat) const { return beat / beatsPerSecond; }
    // Takes another tempo and length (a production swapped in) and stays at
    // the beat it was at; a paused clock stays paused. A beat past the new
    // end pauses the clock at the new end (the last beat), as playing on
    // from there would end the run. Returns the beat it stays at.
    float Retime(uint32_t nowMs, float newBeatsPerSecond, float newPlayLength);
    // The time from fromMs to toMs does not count: a playing clock is at
    // toMs at the beat it was at fromMs (a frame blocked by a reload).
    void Hold(uint32_t fromMs, uint32_t toMs);

    float BeatsPerSecond() const { return beatsPerSecond; }
    float PlayLength() const { return playLength; }

private:
    uint32_t OriginFor(uint32_t nowMs, float beat) const;

    float beatsPerSecond;
    float playLength;
    uint32_t originMs = 0;
    bool paused = false;
    float pausedBeat = 0.0f;
};
