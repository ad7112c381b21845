#include "app/FrameLoop.h"

#include "system/TimeCallbacks.h"

bool RunningFlag = true;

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

uint32_t RunFrameLoop(FrameHost& host, const FrameLoopSettings& settings) {
    const uint32_t origin = host.Milliseconds();
    uint32_t frameCounter = 0;
    while (RunningFlag) {
        host.HandleOneEvent();

        float beatTime;
        if (settings.video) {
            beatTime = VideoFrameBeat(frameCounter, settings.beatsPerSecond);
        } else {
            if (host.EscapePressed()) {
                break;
            }
            beatTime = RealTimeBeat(host.Milliseconds(), origin, settings.beatsPerSecond);
        }
        if (beatTime > settings.playLength) {
            break;
        }

        TimeCallbacks::CallAll(beatTime);
        host.RenderFrame(beatTime, frameCounter);
        host.SwapBuffers();
        ++frameCounter;
    }
    return frameCounter;
}
