#include "capture/VideoCapture.h"
#include "capture/CaptureProgress.h"
#include "capture/CapturedFrames.h"
#include "capture/Downsample.h"
#include "capture/FrameSink.h"
#include "support/LogCapture.h"
#include "timeline/BeatTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using capture_test::CapturedFrames;

// The frame count is the frame loop's own: every frame whose beat is not
// beyond the play length.
TEST(VideoCapture, FrameCountMatchesTheLoop) {
    struct Case {
        float playLength;
        float bpm;
        uint32_t frames;
    };
    const Case cases[] = {
        {4.0f, 120.0f, 121}, // 2 beats a second: beat 4 is frame 120
        {0.0f, 120.0f, 1},   // only beat 0
        {1.0f, 135.0f, 27},  // 2.25 beats a second: frame 26 is beat 0.975
        {-1.0f, 120.0f, 0},         {4.0f, 0.0f, 0}, {std::numeric_limits<float>::infinity(), 120.0f, 0},
        {std::nanf(""), 120.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playLength << " beats at " << c.bpm << " BPM");
        const float bps = BeatsPerSecond(c.bpm);
        EXPECT_EQ(VideoFrameCount(c.playLength, bps), c.frames);
        if (c.frames > 0) {
            EXPECT_LE(VideoFrameBeat(c.frames - 1, bps), c.playLength);
            EXPECT_GT(VideoFrameBeat(c.frames, bps), c.playLength);
        }
    }
}

namespace video_capture_test {

// Keeps what it is handed; refuses frame refuse (and logs nothing).
class RecordingSink final : public FrameSink {
public:
    RecordingSink(size_t frameBytes, uint32_t refuse) : frameBytes(frameBytes), refuse(refuse) {}
    bool Begin() override { return true; }
    bool Write(const uint8_t* bgraBottomUp, uint32_t frame) override {
        frames.push_back(frame);
        pixels.emplace_back(bgraBottomUp, bgraBottomUp + frameBytes);
        return frame != refuse;
    }
    bool Finish(bool) override { return true; }

    size_t frameBytes;
    uint32_t refuse;
    std::vector<uint32_t> frames;
    std::vector<std::vector<uint8_t>> pixels;
};

// Keeps every frame it takes, as a sink with workers does: a thread of its
// own copies the pixels only then, and gives the frame back after that.
class KeepingSink final : public FrameSink {
public:
    KeepingSink(size_t frameBytes, int kept) : frameBytes(frameBytes), kept(kept) {
        worker = std::thread([this] { Work(); });
    }
    ~KeepingSink() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }
    bool Begin() override { return true; }
    bool Write(const uint8_t*, uint32_t) override { return false; }
    bool Finish(bool) override { return true; }
    bool Take(CapturedFrame frame) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(frame));
        }
        changed.notify_all();
        return true;
    }
    int FramesKept() const override { return kept; }
    void Drain() override {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return queue.empty() && !busy; });
    }
    uint32_t FramesWritten() const override {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<uint32_t>(frames.size());
    }

    std::vector<uint32_t> frames;
    std::vector<std::vector<uint8_t>> pixels;

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            CapturedFrame frame = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            // Later frames are read back meanwhile, into other buffers.
            std::this_thread::yield();
            std::vector<uint8_t> copy(frame.Pixels(), frame.Pixels() + frameBytes);
            const uint32_t number = frame.Number();
            frame.Release();
            lock.lock();
            frames.push_back(number);
            pixels.push_back(std::move(copy));
            busy = false;
            changed.notify_all();
        }
    }

    size_t frameBytes;
    int kept;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<CapturedFrame> queue;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

} // namespace video_capture_test

using video_capture_test::KeepingSink;
using video_capture_test::RecordingSink;

// A sink is handed every frame in order, pipelined or not, with the same
// pixels, filtered down when asked; after a frame it refuses, no later one
// reaches it, also none already read back.
TEST_F(CapturedFrames, ASinkIsHandedEveryFrameInOrderUntilItRefusesOne) {
    constexpr uint32_t Count = 6;
    constexpr uint32_t NoRefusal = UINT32_MAX;
    struct Case {
        int threads;
        int factor;
        uint32_t refuse;
    };
    const Case cases[] = {{0, 1, NoRefusal}, {2, 1, NoRefusal}, {0, 2, NoRefusal},
                          {2, 2, NoRefusal}, {0, 1, 3},         {2, 1, 3}};
    std::vector<std::vector<uint8_t>> full; // frames of the first case
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, factor " + std::to_string(c.factor) +
                     ", refusing " + std::to_string(c.refuse));
        const size_t frameBytes = static_cast<size_t>(Width / c.factor) * (Height / c.factor) * 4;
        RecordingSink sink(frameBytes, c.refuse);
        VideoCapture capture(sink, capture_test::ReadBackFor(c.threads), c.factor);
        ASSERT_TRUE(capture.Allocate(Width, Height));
        LogCapture log;
        for (uint32_t frame = 0; frame < Count; ++frame) {
            capture.CaptureTexture(Frame(frame).get(), frame);
        }
        capture.Finish();
        EXPECT_TRUE(log.Lines().empty());
        const uint32_t handed = c.refuse == NoRefusal ? Count : c.refuse + 1;
        std::vector<uint32_t> expected;
        for (uint32_t frame = 0; frame < handed; ++frame) {
            expected.push_back(frame);
        }
        EXPECT_EQ(sink.frames, expected);
        EXPECT_EQ(capture.FramesWritten(), c.refuse == NoRefusal ? Count : c.refuse);
        EXPECT_EQ(capture.Stopped(), c.refuse != NoRefusal);
        if (full.empty()) {
            full = sink.pixels;
            continue;
        }
        for (uint32_t frame = 0; frame < handed; ++frame) {
            std::vector<uint8_t> want = full[frame];
            if (c.factor > 1) {
                DownsampleBox(full[frame], Width / c.factor, Height / c.factor, c.factor, want);
            }
            EXPECT_EQ(sink.pixels[frame], want) << "frame " << frame;
        }
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "a sink's frames make no file";
}

// A sink that keeps the frames it takes and reads them later, on another
// thread, still reads each frame's own pixels: no buffer it holds is read
// back into, or filtered into, before it gives the buffer back.
TEST_F(CapturedFrames, ASinkThatKeepsFramesReadsEachFramesOwnPixels) {
    constexpr uint32_t Count = 8;
    std::vector<std::vector<uint8_t>> expected;
    {
        RecordingSink sink(static_cast<size_t>(Width) * Height * 4, UINT32_MAX);
        VideoCapture capture(sink, VideoCapture::ReadBack::AtOnce);
        ASSERT_TRUE(capture.Allocate(Width, Height));
        for (uint32_t frame = 0; frame < Count; ++frame) {
            capture.CaptureTexture(Frame(frame).get(), frame);
        }
        expected = sink.pixels;
    }
    struct Case {
        VideoCapture::ReadBack way;
        int kept;
        int factor;
    };
    const Case cases[] = {{VideoCapture::ReadBack::AtOnce, 0, 1},
                          {VideoCapture::ReadBack::Pipelined, 0, 1},
                          {VideoCapture::ReadBack::Pipelined, 3, 1},
                          {VideoCapture::ReadBack::Pipelined, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way == VideoCapture::ReadBack::AtOnce ? "at once" : "pipelined") + ", " +
                     std::to_string(c.kept) + " kept, factor " + std::to_string(c.factor));
        KeepingSink sink(static_cast<size_t>(Width / c.factor) * (Height / c.factor) * 4, c.kept);
        VideoCapture capture(sink, c.way, c.factor);
        ASSERT_TRUE(capture.Allocate(Width, Height));
        for (uint32_t frame = 0; frame < Count; ++frame) {
            capture.CaptureTexture(Frame(frame).get(), frame);
        }
        capture.Finish();
        ASSERT_EQ(sink.frames.size(), Count);
        for (uint32_t frame = 0; frame < Count; ++frame) {
            EXPECT_EQ(sink.frames[frame], frame);
            std::vector<uint8_t> want = expected[frame];
            if (c.factor > 1) {
                DownsampleBox(expected[frame], Width / c.factor, Height / c.factor, c.factor, want);
            }
            EXPECT_EQ(sink.pixels[frame], want) << "frame " << frame;
        }
    }
}

TEST(CaptureProgress, ReportsFramesBeatsSpeedAndTimeLeft) {
    CaptureProgress progress(nullptr, false, 121, 4.0f);
    EXPECT_EQ(progress.Line(60, 2.0f, 2.0), "frame 60/121  beat 2.00/4.00  30.0 fps  0:02 left");
    EXPECT_EQ(progress.Line(0, 0.0f, 0.0), "frame 0/121  beat 0.00/4.00  0.0 fps  --:-- left");
    CaptureProgress unknown(nullptr, false, 0, 4.0f);
    EXPECT_EQ(unknown.Line(10, 1.0f, 1.0), "frame 10  beat 1.00/4.00  10.0 fps");
    CaptureProgress longRun(nullptr, false, 400000, 8000.0f);
    EXPECT_EQ(longRun.Line(1000, 20.0f, 10.0),
              "frame 1000/400000  beat 20.00/8000.00  100.0 fps  1:06:30 left");
}

namespace video_capture_test {

std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Ten seconds of capture at 60 frames a second, reported as it goes.
std::string TenSecondsOfProgress(bool terminal) {
    std::FILE* out = std::tmpfile();
    if (!out) {
        return "no temporary file";
    }
    CaptureProgress progress(out, terminal, 600, 10.0f);
    for (uint32_t frame = 0; frame < 600; ++frame) {
        progress.Update(frame, static_cast<float>(frame) / 60.0f, static_cast<double>(frame) / 60.0);
    }
    progress.Finish(600, 10.0);
    std::string text = ReadAll(out);
    std::fclose(out);
    return text;
}

} // namespace video_capture_test

// Into a file: a line now and then, never one per frame. On a terminal: one
// line rewritten in place, ended by the summary.
TEST(CaptureProgress, LineControlDependsOnTheTerminal) {
    using video_capture_test::TenSecondsOfProgress;
    std::string text = TenSecondsOfProgress(false);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // At 0 and 5 seconds, then the summary.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("Captured 600 frames in 0:10 (60.0 fps)\n"), std::string::npos) << text;

    text = TenSecondsOfProgress(true);
    EXPECT_GT(std::count(text.begin(), text.end(), '\r'), 30);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2); // the end of the line, then the summary
}
