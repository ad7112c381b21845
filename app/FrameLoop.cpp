/*
 * Converts time to beats and drives the per-frame loop. Each pass handles one host event and takes
 * its beat from the video frame count, a PlaybackClock or the elapsed wall time. It stops once the
 * beat passes the play length, and otherwise runs the time callbacks, renders and swaps. Setting
 * RunningFlag to false from elsewhere ends the loop before its next pass.
 */
#include "app/FrameLoop.h"

#include "app/PlaybackClock.h"
#include "system/TimeCallbacks.h"

bool RunningFlag = true;

float RealTimeBeat(uint32_t nowMs, uint32_t originMs, float beatsPerSecond) {
    // Unsigned subtraction survives the wrap: origin 4294967000 and now 200 give 496 ms.
    uint32_t elapsed = nowMs - originMs;
    return static_cast<float>(elapsed) * beatsPerSecond / 1000.0f;
}

float VideoFrameBeat(uint32_t frame, float beatsPerSecond) {
    // Assumes 60 frames a second: at 2 beats per second, frame 30 is beat 1.
    return static_cast<float>(frame) * beatsPerSecond / 60.0f;
}

float BeatsPerSecond(float beatsPerMinute) {
    return beatsPerMinute / 60.0f;
}

uint32_t RunFrameLoop(FrameHost& host, const FrameLoopSettings& settings) {
    // Video mode ignores the clock, so each frame advances by a fixed step whatever the real time.
    PlaybackClock* clock = settings.video ? nullptr : settings.clock;
    const uint32_t origin = host.Milliseconds();
    if (clock) {
        clock->Start(origin);
    }
    uint32_t frameCounter = 0;
    while (RunningFlag) {
        // Where the windowed mode's keys and file changes act on the clock.
        host.HandleOneEvent();

        float beatTime;
        if (settings.video) {
            beatTime = VideoFrameBeat(frameCounter, settings.beatsPerSecond);
        } else {
            if (host.EscapePressed()) {
                break;
            }
            const uint32_t now = host.Milliseconds();
            beatTime = clock ? clock->Beat(now) : RealTimeBeat(now, origin, settings.beatsPerSecond);
        }
        // A beat equal to the play length is still rendered; only a later one ends the loop.
        if (beatTime > (clock ? clock->PlayLength() : settings.playLength)) {
            break;
        }

        TimeCallbacks::CallAll(beatTime);
        host.RenderFrame(beatTime, frameCounter);
        host.SwapBuffers();
        ++frameCounter;
        if (host.MustStop()) {
            break;
        }
    }
    return frameCounter;
}
