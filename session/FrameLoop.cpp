/*
 * Drives the frames of a run one at a time: each pass handles one window event, takes the beat
 * time from the frame counter (video) or from the clock or wall time, stops once that time passes
 * the play length, then draws inside RunFrame and swaps buffers. A playback clock, when given
 * outside video mode, supplies both the beat time and the length.
 */
#include "session/FrameLoop.h"

#include "session/PlaybackClock.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieFrame.h"

bool RunningFlag = true;

uint32_t RunFrameLoop(FrameHost& host, const FrameLoopSettings& settings) {
    // Video mode drops any clock, so its time comes only from the frame counter and the settings'
    // tempo.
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
        // The clock's length is read again on every frame, so a retime between frames moves the
        // end at once.
        if (beatTime > (clock ? clock->PlayLength() : settings.playLength)) {
            break;
        }

        RunFrame(beatTime, [&] { host.RenderFrame(beatTime, frameCounter); });
        host.SwapBuffers();
        ++frameCounter;
        if (host.MustStop()) {
            break;
        }
    }
    return frameCounter;
}
