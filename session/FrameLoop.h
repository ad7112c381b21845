#pragma once

#include <cstdint>

// Cleared when the window is closed; the frame loop runs while it is set.
extern bool RunningFlag;

// What the frame loop drives: the window, the clock and the renderer.
class FrameHost {
public:
    virtual ~FrameHost() = default;
    // Handles at most one waiting window event; a close request clears RunningFlag.
    virtual void HandleOneEvent() = 0;
    // True when Escape is down or was pressed since the last query.
    virtual bool EscapePressed() = 0;
    virtual uint32_t Milliseconds() = 0;
    // Draws the frame for beatTime, presents it and, in video mode, captures
    // it under frameCounter. The loop calls it inside RunFrame, so the time
    // callbacks have received beatTime already.
    virtual void RenderFrame(float beatTime, uint32_t frameCounter) = 0;
    virtual void SwapBuffers() = 0;
    // True when the host cannot go on (a video capture that can no longer
    // make its film whole): the loop ends after the frame just drawn.
    virtual bool MustStop() { return false; }
};

class PlaybackClock;

struct FrameLoopSettings {
    bool video = false;       // time from the frame counter instead of the clock; Escape is ignored
    float beatsPerSecond = 0; // the document's tempo / 60
    float playLength = 0;     // the loop ends before drawing a beat time beyond this
    // Real-time only, not owned: when set (the windowed mode), the beat time
    // and the play length come from it, so the host may pause, seek and
    // retime it between frames; the two values above are then unused.
    PlaybackClock* clock = nullptr;
};

// Runs frames until the window closes (after the frame in which that
// happened), Escape is pressed (real-time only), the host must stop (after
// the frame in which that happened) or the beat time passes the play length. The clock origin is taken on
// entry (a playback clock is started there). Returns the number of frames drawn.
uint32_t RunFrameLoop(FrameHost& host, const FrameLoopSettings& settings);
