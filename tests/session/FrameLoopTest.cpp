#include "session/FrameLoop.h"
#include "session/PlaybackClock.h"
#include "system/TimeCallbacks.h"
#include "timeline/BeatTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

TEST(BeatTime, FromClockAndFrames) {
    struct Case {
        const char* what;
        float actual;
        float expected;
    };
    const Case cases[] = {
        {"BPM 135 is 2.25 beats per second", BeatsPerSecond(135.0f), 2.25f},
        {"1000 ms at BPM 135", RealTimeBeat(1000, 0, 2.25f), 2.25f},
        {"origin is subtracted", RealTimeBeat(1500, 500, 2.0f), 2.0f},
        {"clock wrap between origin and now", RealTimeBeat(0x00000064u, 0xFFFFFF00u, 1.0f), 0.356f},
        // Dividing first would give 0.0112499995.
        {"multiplied before divided (clock)", RealTimeBeat(5, 0, 2.25f), 11.25f / 1000.0f},
        {"frame 0 is beat 0", VideoFrameBeat(0, 2.25f), 0.0f},
        {"frame 60 is BPM/60", VideoFrameBeat(60, 2.25f), 2.25f},
        {"frame 120 at BPM 120", VideoFrameBeat(120, BeatsPerSecond(120.0f)), 4.0f},
        // Dividing first would give 0.112500004.
        {"multiplied before divided (frames)", VideoFrameBeat(3, 2.25f), 6.75f / 60.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
    EXPECT_NE(RealTimeBeat(5, 0, 2.25f), 5.0f / 1000.0f * 2.25f);
    EXPECT_NE(VideoFrameBeat(3, 2.25f), 3.0f / 60.0f * 2.25f);
}

namespace {

// Scripted window, clock and renderer. Records what the loop asked for, in order.
class FakeHost : public FrameHost {
public:
    std::deque<uint32_t> clock; // readings handed out in turn; the last one repeats
    int closeInFrame = -1;      // the frame whose event is a close request
    int escapeInFrame = -1;     // the frame in which Escape is reported
    std::vector<std::string> calls;
    std::vector<float> renderedBeats;
    std::vector<float> callbackBeatsAtRender;
    float lastCallbackBeat = std::numeric_limits<float>::quiet_NaN();
    // What the window's keys do in a frame's event (the frame's number, the
    // clock reading the frame's beat will use).
    std::function<void(int, uint32_t)> onEvent;

    void HandleOneEvent() override {
        calls.push_back("event");
        if (onEvent) {
            onEvent(static_cast<int>(renderedBeats.size()), clock.empty() ? 0 : clock.front());
        }
        if (static_cast<int>(renderedBeats.size()) == closeInFrame) {
            RunningFlag = false;
        }
    }
    bool EscapePressed() override {
        calls.push_back("escape");
        return static_cast<int>(renderedBeats.size()) == escapeInFrame;
    }
    uint32_t Milliseconds() override {
        calls.push_back("clock");
        uint32_t value = clock.empty() ? 0 : clock.front();
        if (clock.size() > 1) {
            clock.pop_front();
        }
        return value;
    }
    void RenderFrame(float beatTime, uint32_t frameCounter) override {
        calls.push_back("render " + std::to_string(frameCounter));
        renderedBeats.push_back(beatTime);
        callbackBeatsAtRender.push_back(lastCallbackBeat);
    }
    void SwapBuffers() override { calls.push_back("swap"); }
};

void RecordBeat(void* target, float beat) {
    static_cast<FakeHost*>(target)->lastCallbackBeat = beat;
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        RunningFlag = true;
        TimeCallbacks::Insert(TimeCallback{&host, &RecordBeat});
    }
    void TearDown() override {
        TimeCallbacks::Erase(TimeCallback{&host, &RecordBeat});
        RunningFlag = true;
    }
    FakeHost host;
};

} // namespace

TEST_F(FrameLoop, VideoModeDrawsEveryFrameUpToThePlayLength) {
    struct Case {
        float bpm;
        float playLength;
        uint32_t frames;
    };
    // Frames 0 .. floor(L * 60 / bps) inclusive.
    const Case cases[] = {{135, 1.0f, 27}, {120, 4.0f, 121}, {135, 0.0f, 1}, {135, -1.0f, 0}};
    for (const Case& c : cases) {
        host = FakeHost();
        RunningFlag = true;
        float bps = BeatsPerSecond(c.bpm);
        uint32_t frames = RunFrameLoop(host, FrameLoopSettings{true, bps, c.playLength});
        ASSERT_EQ(frames, c.frames) << "BPM " << c.bpm << ", length " << c.playLength;
        ASSERT_EQ(host.renderedBeats.size(), c.frames);
        for (uint32_t f = 0; f < c.frames; ++f) {
            EXPECT_EQ(host.renderedBeats[f], VideoFrameBeat(f, bps));
            EXPECT_EQ(host.callbackBeatsAtRender[f], host.renderedBeats[f])
                << "callbacks run before rendering";
        }
        for (const std::string& call : host.calls) {
            EXPECT_NE(call, "escape") << "video mode ignores Escape";
        }
    }
}

TEST_F(FrameLoop, OneFrameHasAFixedOrder) {
    host.clock = {1000, 1000, 1400, 2000};
    RunFrameLoop(host, FrameLoopSettings{false, 2.25f, 1.0f});
    // The origin, then per frame: one event, Escape, the clock, draw, swap.
    // At 1000 ms past the origin the beat (2.25) passes the play length.
    std::vector<std::string> expected = {"clock", "event", "escape", "clock", "render 0",
                                         "swap",  "event", "escape", "clock", "render 1",
                                         "swap",  "event", "escape", "clock"};
    EXPECT_EQ(host.calls, expected);
    ASSERT_EQ(host.renderedBeats.size(), 2u);
    EXPECT_EQ(host.renderedBeats[0], 0.0f);
    EXPECT_EQ(host.renderedBeats[1], 0.9f);
    EXPECT_EQ(host.callbackBeatsAtRender[1], 0.9f);
}

TEST_F(FrameLoop, RealTimeEndsOnlyBeyondThePlayLength) {
    // 2 beats per second: 1000 ms is exactly beat 2, which is still drawn.
    host.clock = {0, 500, 1000, 1001};
    uint32_t frames = RunFrameLoop(host, FrameLoopSettings{false, 2.0f, 2.0f});
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(host.renderedBeats, (std::vector<float>{1.0f, 2.0f}));
}

TEST_F(FrameLoop, EndsThroughEscapeOrWindowClose) {
    const float forever = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool video;
        int closeInFrame;
        int escapeInFrame;
        uint32_t frames;
    };
    const Case cases[] = {
        {"Escape ends before drawing", false, -1, 3, 3},
        {"Escape in the first frame", false, -1, 0, 0},
        {"close ends after the current frame", false, 2, -1, 3},
        {"close in video mode", true, 4, -1, 5},
        {"close wins over a later Escape", false, 1, 2, 2},
    };
    for (const Case& c : cases) {
        host = FakeHost();
        host.clock = {0, 10, 20, 30, 40, 50, 60};
        host.closeInFrame = c.closeInFrame;
        host.escapeInFrame = c.escapeInFrame;
        RunningFlag = true;
        uint32_t frames = RunFrameLoop(host, FrameLoopSettings{c.video, 2.25f, forever});
        EXPECT_EQ(frames, c.frames) << c.what;
        if (c.closeInFrame >= 0 && frames > 0) {
            EXPECT_EQ(host.calls.back(), "swap") << c.what << ": the closing frame is finished";
        }
    }
}

TEST_F(FrameLoop, AClearedRunningFlagRunsNoFrame) {
    RunningFlag = false;
    EXPECT_EQ(RunFrameLoop(host, FrameLoopSettings{false, 2.25f, 100.0f}), 0u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clock"}));
}

// The windowed mode: keys handled in a frame's event act on that frame's
// beat; a paused clock keeps drawing the same beat; a retime to a shorter
// production ends the run once the beat passes the new end.
TEST_F(FrameLoop, APlaybackClockPausesSeeksAndRetimesBetweenFrames) {
    PlaybackClock clock(2.0f, 8.0f); // 500 ms a beat
    host.clock = {1000, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000};
    host.onEvent = [&](int frame, uint32_t now) {
        switch (frame) {
        case 2:
            clock.TogglePause(now); // at beat 2
            break;
        case 4:
            clock.SeekBy(now, 4.0f); // a bar on, still paused
            break;
        case 5:
            clock.TogglePause(now); // plays on from beat 6
            break;
        case 6:
            clock.Retime(now, 1.0f, 7.5f); // stays at beat 7, a beat a second, ends after 7.5
            break;
        default:
            break;
        }
    };
    FrameLoopSettings settings;
    settings.beatsPerSecond = 1000.0f; // unused with a clock
    settings.playLength = 1000.0f;
    settings.clock = &clock;
    uint32_t frames = RunFrameLoop(host, settings);
    EXPECT_EQ(host.renderedBeats, (std::vector<float>{0.0f, 1.0f, 2.0f, 2.0f, 6.0f, 6.0f, 7.0f, 7.5f}));
    EXPECT_EQ(frames, 8u);
    EXPECT_EQ(host.callbackBeatsAtRender, host.renderedBeats);
}

// An edit swapped in during a frame's event that ends before the beat that
// plays keeps the window open: the loop draws the new last beat, paused,
// until the window closes. A frame whose event blocked (a slow reload)
// draws the beat it would have drawn without the wait.
TEST_F(FrameLoop, AReloadKeepsTheWindowAtTheNewLastBeat) {
    PlaybackClock clock(2.0f, 8.0f); // 500 ms a beat
    host.clock = {0, 0, 500, 1000, 1500, 9500, 10000, 10500};
    host.closeInFrame = 6;
    host.onEvent = [&](int frame, uint32_t now) {
        switch (frame) {
        case 2:
            clock.Retime(now, 2.0f, 1.5f); // at beat 2: paused at 1.5
            break;
        case 3:
            clock.TogglePause(now); // plays on from 1.5
            clock.Retime(now, 2.0f, 100.0f);
            break;
        case 4:
            // The frame's event began at 2000 ms and read files until now.
            clock.Hold(2000, now);
            break;
        default:
            break;
        }
    };
    FrameLoopSettings settings;
    settings.clock = &clock;
    uint32_t frames = RunFrameLoop(host, settings);
    EXPECT_EQ(host.renderedBeats, (std::vector<float>{0.0f, 1.0f, 1.5f, 1.5f, 2.5f, 3.5f, 4.5f}));
    EXPECT_EQ(frames, 7u);
}
