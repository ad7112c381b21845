#include "session/PlaybackClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// 120 BPM: 2 beats a second, a beat every 500 ms; 16 beats long.
class PlaybackClockTest : public ::testing::Test {
protected:
    PlaybackClock clock{2.0f, 16.0f};
};

TEST_F(PlaybackClockTest, PlaysFromTheStartLikeTheFrameLoop) {
    clock.Start(1000);
    EXPECT_FLOAT_EQ(clock.Beat(1000), 0.0f);
    EXPECT_FLOAT_EQ(clock.Beat(1500), 1.0f);
    EXPECT_FLOAT_EQ(clock.Beat(4250), 6.5f);
    EXPECT_FALSE(clock.Paused());
}

TEST_F(PlaybackClockTest, PauseHoldsTheBeatAndResumeGoesOnFromIt) {
    clock.Start(1000);
    clock.TogglePause(2000); // beat 2
    EXPECT_TRUE(clock.Paused());
    EXPECT_FLOAT_EQ(clock.Beat(2000), 2.0f);
    EXPECT_FLOAT_EQ(clock.Beat(9000), 2.0f);
    clock.TogglePause(9000);
    EXPECT_FALSE(clock.Paused());
    EXPECT_FLOAT_EQ(clock.Beat(9000), 2.0f);
    EXPECT_FLOAT_EQ(clock.Beat(9500), 3.0f);
}

TEST_F(PlaybackClockTest, SeeksMoveTheBeatWithinThePlayLength) {
    struct Case {
        float from;
        float by;
        float to;
    };
    const Case cases[] = {
        {3.0f, 1.0f, 4.0f},   // one beat on
        {3.0f, -1.0f, 2.0f},  // one back
        {3.0f, 4.0f, 7.0f},   // a bar on
        {3.0f, -4.0f, 0.0f},  // a bar back from beat 3 stops at the start
        {14.0f, 4.0f, 16.0f}, // past the end stops at the last beat
        {3.0f, NAN, 0.0f},    // nonsense goes to the start
        {0.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.by);
        const uint32_t now = 12345;
        clock.Start(0);
        clock.SeekTo(now, c.from);
        EXPECT_FLOAT_EQ(clock.SeekBy(now, c.by), c.to);
        // The clock runs on from where it was put.
        EXPECT_NEAR(clock.Beat(now), c.to, 1e-3f);
        EXPECT_NEAR(clock.Beat(now + 500), c.to + 1.0f, 1e-3f);
    }
}

TEST_F(PlaybackClockTest, ASeekWhilePausedStaysPaused) {
    clock.Start(0);
    clock.TogglePause(1000); // beat 2
    EXPECT_FLOAT_EQ(clock.SeekBy(5000, 4.0f), 6.0f);
    EXPECT_TRUE(clock.Paused());
    EXPECT_FLOAT_EQ(clock.Beat(8000), 6.0f);
    EXPECT_FLOAT_EQ(clock.SeekTo(8000, 0.0f), 0.0f); // Home
    clock.TogglePause(8000);
    EXPECT_FLOAT_EQ(clock.Beat(8500), 1.0f);
}

// The millisecond clock wraps after 49.7 days: beats stay right across the
// wrap, and a seek back to the start may put the origin before zero.
TEST_F(PlaybackClockTest, SurvivesTheMillisecondClockWrapping) {
    const uint32_t nearWrap = 0xFFFFFF00u;
    clock.Start(nearWrap);
    EXPECT_NEAR(clock.Beat(nearWrap + 1000u), 2.0f, 1e-4f); // wrapped past 0
    clock.SeekTo(10, 8.0f);
    EXPECT_NEAR(clock.Beat(10), 8.0f, 1e-4f);
    EXPECT_NEAR(clock.Beat(510), 9.0f, 1e-4f);
}

// A production swapped in with another tempo and length: the beat stays,
// the music position (seconds) follows the new tempo, and a shorter
// production holds the clock at its end.
TEST_F(PlaybackClockTest, RetimeKeepsTheBeatUnderTheNewTempo) {
    clock.Start(0);
    EXPECT_FLOAT_EQ(clock.Retime(3000, 1.0f, 32.0f), 6.0f); // beat 6 at 120 BPM
    EXPECT_FLOAT_EQ(clock.Seconds(6.0f), 6.0f);
    EXPECT_NEAR(clock.Beat(4000), 7.0f, 1e-4f); // now a beat a second
    EXPECT_FLOAT_EQ(clock.PlayLength(), 32.0f);

    clock.TogglePause(4000);
    EXPECT_FLOAT_EQ(clock.Retime(9000, 4.0f, 5.0f), 5.0f); // shorter: held at its end
    EXPECT_TRUE(clock.Paused());
    EXPECT_FLOAT_EQ(clock.Beat(20000), 5.0f);
    EXPECT_FLOAT_EQ(clock.Seconds(5.0f), 1.25f);
    clock.TogglePause(20000);
    EXPECT_NEAR(clock.Beat(20250), 6.0f, 1e-4f);
}

// A production swapped in that ends before the beat that plays: the clock
// stops at the new last beat, paused, and never passes it (the frame loop
// ends a run past the end). Resumed, it plays on from there.
TEST_F(PlaybackClockTest, RetimeToAnEndBeforeTheBeatPausesAtTheEnd) {
    struct Case {
        float newLength;
        float beat;
        bool paused;
    };
    const Case cases[] = {
        {4.0f, 4.0f, true},   // at beat 6: past the new end
        {5.99f, 5.99f, true}, // just past it
        {6.0f, 6.0f, false},  // at the end, not past it: plays on
        {32.0f, 6.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newLength);
        clock = PlaybackClock(2.0f, 16.0f);
        clock.Start(0);
        EXPECT_FLOAT_EQ(clock.Retime(3000, 2.0f, c.newLength), c.beat);
        EXPECT_EQ(clock.Paused(), c.paused);
        EXPECT_FLOAT_EQ(clock.Beat(3000), c.beat);
        EXPECT_LE(clock.Beat(3001), c.newLength + (c.paused ? 0.0f : 0.01f));
    }
    clock.TogglePause(5000);
    clock.Retime(6000, 1.0f, 2.0f);
    EXPECT_TRUE(clock.Paused());
    EXPECT_FLOAT_EQ(clock.Beat(9000), 2.0f);
    clock.TogglePause(9000);
    EXPECT_NEAR(clock.Beat(9500), 2.5f, 1e-4f);
}

// A frame blocked (a slow reload) does not move the beat; a paused clock
// has nothing to hold. Exact in milliseconds, also across the clock's wrap.
TEST_F(PlaybackClockTest, HeldTimeDoesNotCount) {
    clock.Start(0xFFFFF000u);
    clock.Hold(0xFFFFF000u + 1000u, 0xFFFFF000u + 9000u); // beat 2, held 8 s across the wrap
    EXPECT_FLOAT_EQ(clock.Beat(0xFFFFF000u + 9000u), 2.0f);
    EXPECT_FLOAT_EQ(clock.Beat(0xFFFFF000u + 9500u), 3.0f);

    clock.Start(0);
    clock.TogglePause(1000); // beat 2
    clock.Hold(1000, 5000);
    clock.TogglePause(5000);
    EXPECT_FLOAT_EQ(clock.Beat(5000), 2.0f);
    EXPECT_FLOAT_EQ(clock.Beat(5500), 3.0f);
}
