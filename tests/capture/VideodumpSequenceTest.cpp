#include "capture/VideodumpSequence.h"
#include "capture/CapturedFrames.h"
#include "capture/VideoCapture.h"
#include "gfx/Texture.h"
#include "platform/PlatformEnvironment.h"
#include "render/RenderTargets.h"
#include "session/FrameLoop.h"
#include "support/FileCloseLog.h"
#include "support/LogCapture.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace fs = std::filesystem;
using capture_test::CapturedFrames;
using capture_test::ReadBackFor;
using capture_test::ReadBytes;
using capture_test::VideoCaptureFiles;

TEST(VideoCapture, FrameFileNames) {
    EXPECT_EQ(VideoFrameFileName(0), "videodump-00000000.jpeg");
    EXPECT_EQ(VideoFrameFileName(1234), "videodump-00001234.jpeg");
    EXPECT_EQ(VideoFrameFileName(4294967295u), "videodump-4294967295.jpeg");
}

namespace videodump_test {

// Whether a file of folder is a temporary (a name ending in ".part").
bool HoldsTemporaries(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(".part")) {
            return true;
        }
    }
    return false;
}

} // namespace videodump_test

using videodump_test::HoldsTemporaries;

// The read-back image has its bottom row first; the file must show the top
// of the picture at the top without a flipped copy being made.
TEST_F(VideoCaptureFiles, WritesTheTopRowFirst) {
    constexpr int Width = 16;
    constexpr int Height = 8;
    VideodumpSequence videodump;
    videodump.Allocate(Width, Height);
    // Bottom half (the first rows in memory) blue, top half red; BGRA bytes.
    std::vector<uint8_t> pixels(Width * Height * 4);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            uint8_t* p = &pixels[(y * Width + x) * 4];
            bool bottom = y < Height / 2;
            p[0] = bottom ? 255 : 0;
            p[1] = 0;
            p[2] = bottom ? 0 : 255;
            p[3] = 255;
        }
    }
    const fs::path path = folder / "frame.jpeg";
    std::string error;
    ASSERT_TRUE(videodump.WriteJpeg(pixels.data(), path.string(), error)) << error;

    std::vector<unsigned char> jpeg = ReadBytes(path);
    tjhandle decoder = tjInitDecompress();
    ASSERT_NE(decoder, nullptr);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    ASSERT_EQ(
        tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace),
        0);
    EXPECT_EQ(width, Width);
    EXPECT_EQ(height, Height);
    EXPECT_EQ(subsampling, TJSAMP_444);
    std::vector<uint8_t> rgb(Width * Height * 3);
    ASSERT_EQ(
        tjDecompress2(decoder, jpeg.data(), jpeg.size(), rgb.data(), Width, Width * 3, Height, TJPF_RGB, 0),
        0);
    tjDestroy(decoder);
    const uint8_t* top = &rgb[(0 * Width + Width / 2) * 3];
    const uint8_t* bottom = &rgb[((Height - 1) * Width + Width / 2) * 3];
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 15);
    EXPECT_LT(bottom[0], 15);
    EXPECT_GT(bottom[2], 240);
}

// A folder the frames cannot go to is reported once, with the file and the
// reason, however many frames fail; nothing half-written is left.
TEST_F(VideoCaptureFiles, AFailedWriteIsReportedOnce) {
    VideodumpSequence videodump;
    videodump.Allocate(4, 4);
    VideoCapture capture(videodump, ReadBackFor(videodump.Threads()));
    capture.Allocate(4, 4);
    std::vector<uint8_t> pixels(4 * 4 * 4, 128);
    const fs::path missing = folder / "no-such-folder" / "frame.jpeg";
    std::string error;
    EXPECT_FALSE(videodump.WriteJpeg(pixels.data(), missing.string(), error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missing));

    // Through the frame loop's entry: three frames, one report.
    LogCapture log;
    RenderTargets noOutput(Vec2(0.0f, 0.0f), false);
    for (uint32_t frame = 0; frame < 3; ++frame) {
        capture.CaptureFrame(noOutput, frame);
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find("videodump-00000000.jpeg"), std::string::npos) << log.Lines()[0].text;
}

// What holds a frame's name before the capture (a link to a file of the
// production, a named pipe) is never opened: Begin does not wait on it, and
// the frame replaces it, leaving the link's target as it was.
TEST_F(VideoCaptureFiles, WhatHoldsAFramesNameIsReplacedNeverWrittenThrough) {
    const fs::path precious = folder / "demo.lumo";
    std::ofstream(precious) << "production";
    const fs::path frame = folder / VideoFrameFileName(0);
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a symbolic link");
        if (pipe) {
            ASSERT_TRUE(MakeNamedPipe(frame));
        } else {
            fs::create_symlink(precious, frame);
        }
        VideodumpSequence videodump(0);
        videodump.SetFolder(folder.string());
        videodump.Allocate(4, 4);
        EXPECT_TRUE(videodump.Begin());
        std::vector<uint8_t> pixels(4 * 4 * 4, 128);
        std::string error;
        EXPECT_TRUE(videodump.WriteJpeg(pixels.data(), frame.string(), error)) << error;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(frame)));
        EXPECT_EQ(ReadBytes(precious).size(), 10u);
        fs::remove(frame);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// Before frame 0 the capture makes sure frame 0's file can be made; where it
// cannot, one Error names the folder and the reason and nothing is left. The
// cases work for root too, whom permissions do not stop.
TEST_F(VideoCaptureFiles, BeginRefusesAFolderTheFramesCannotGoTo) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path&)> make; // returns the capture folder
        const char* reason;
    };
    const Case cases[] = {
        {"a missing folder", [](const fs::path& base) { return base / "missing"; },
         "No such file or directory"},
        {"a file in the folder's place",
         [](const fs::path& base) {
             std::ofstream(base / "file") << "x";
             return base / "file";
         },
         "Not a directory"},
        {"a folder in frame 0's place",
         [](const fs::path& base) {
             fs::create_directories(base / "taken" / VideoFrameFileName(0));
             return base / "taken";
         },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = folder / c.name;
        fs::create_directories(base);
        const fs::path target = c.make(base);
        LogCapture log;
        VideodumpSequence videodump(0);
        videodump.SetFolder(target.string());
        EXPECT_FALSE(videodump.Begin());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        const std::string expected = "Cannot write video frames into " + target.string() + " (" +
                                     VideoFrameFileName(0) + "): " + c.reason + "; nothing is captured";
        EXPECT_EQ(log.Lines()[0].message, expected);
        EXPECT_FALSE(fs::exists(target / CaptureManifestName));
    }
}

// A folder that takes files: the probe leaves nothing behind, and the
// manifest of an earlier capture is gone, so it cannot describe this one.
TEST_F(VideoCaptureFiles, BeginRemovesAnEarlierManifest) {
    std::ofstream(folder / CaptureManifestName) << "frames=99\n";
    LogCapture log;
    VideodumpSequence videodump(0);
    videodump.SetFolder(folder.string());
    EXPECT_TRUE(videodump.Begin());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

namespace videodump_test {

// Captures frames 0 to count - 1 into the subfolder with the given number of
// worker threads, as the player does; returns the subfolder.
fs::path Capture(const fs::path& folder, const std::string& name, int threads, uint32_t count,
                 const std::function<std::shared_ptr<Texture>(uint32_t)>& frames) {
    const fs::path out = folder / name;
    fs::create_directories(out);
    VideodumpSequence videodump(threads);
    videodump.SetFolder(out.string());
    videodump.Allocate(frames(0)->width, frames(0)->height);
    VideoCapture capture(videodump, ReadBackFor(threads));
    capture.Allocate(frames(0)->width, frames(0)->height);
    for (uint32_t frame = 0; frame < count; ++frame) {
        capture.CaptureTexture(frames(frame).get(), frame);
    }
    capture.Finish();
    return out;
}

std::vector<std::string> FrameNames(uint32_t count) {
    std::vector<std::string> names;
    for (uint32_t frame = 0; frame < count; ++frame) {
        names.push_back(VideoFrameFileName(frame));
    }
    return names;
}

} // namespace videodump_test

using videodump_test::FrameNames;

// Pipelined, the files hold exactly the bytes the single-threaded capture
// writes, whatever the number of workers.
TEST_F(CapturedFrames, PipelinedFilesMatchTheSingleThreadedOnes) {
    constexpr uint32_t Count = 9;
    const fs::path single = videodump_test::Capture(folder, "single", 0, Count, &CapturedFrames::Frame);
    for (int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " worker threads");
        const fs::path pipelined = videodump_test::Capture(folder, "pipelined-" + std::to_string(threads),
                                                           threads, Count, &CapturedFrames::Frame);
        for (const std::string& name : FrameNames(Count)) {
            std::vector<unsigned char> expected = ReadBytes(single / name);
            ASSERT_FALSE(expected.empty()) << name;
            EXPECT_EQ(ReadBytes(pipelined / name), expected) << name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(pipelined), fs::directory_iterator()), Count);
    }
}

// Every frame is written once, in the order captured, and Finish returns only
// when the last one is on disk.
TEST_F(CapturedFrames, PipelinedFramesAreWrittenOnceInOrder) {
    constexpr uint32_t Count = 16;
    std::vector<std::string> closed;
    const fs::path out = folder / "ordered";
    fs::create_directories(out);
    closed = FilesClosedInOrder(out, [&] {
        VideodumpSequence videodump(3);
        videodump.SetFolder(out.string());
        videodump.Allocate(Width, Height);
        VideoCapture capture(videodump, VideoCapture::ReadBack::Pipelined);
        capture.Allocate(Width, Height);
        for (uint32_t frame = 0; frame < Count; ++frame) {
            capture.CaptureTexture(Frame(frame).get(), frame);
        }
        capture.Finish();
    });
    // Each frame is closed under its temporary name (the frame's name with
    // ".PID-N.part" added), then renamed into place.
    for (std::string& name : closed) {
        const size_t temporary = name.find(".jpeg.");
        if (temporary != std::string::npos && name.ends_with(".part")) {
            name.resize(temporary + 5);
        }
    }
    EXPECT_EQ(closed, FrameNames(Count));
}

namespace videodump_test {

// Draws nothing; captures a new image per frame and closes the window in
// the frame closeInFrame.
class CapturingHost : public FrameHost {
public:
    CapturingHost(VideoCapture& capture, uint32_t closeInFrame,
                  std::function<std::shared_ptr<Texture>(uint32_t)> frame)
        : capture(capture), closeInFrame(closeInFrame), frame(std::move(frame)) {}
    void HandleOneEvent() override {
        if (frames == closeInFrame) {
            RunningFlag = false;
        }
    }
    bool EscapePressed() override { return false; }
    uint32_t Milliseconds() override { return 0; }
    void RenderFrame(float, uint32_t frameCounter) override {
        capture.CaptureTexture(frame(frameCounter).get(), frameCounter);
        ++frames;
    }
    void SwapBuffers() override {}
    bool MustStop() override { return capture.Stopped(); }

    VideoCapture& capture;
    uint32_t closeInFrame;
    std::function<std::shared_ptr<Texture>(uint32_t)> frame;
    uint32_t frames = 0;
};

} // namespace videodump_test

using videodump_test::CapturingHost;

// A window closed in the middle of a capture ends the loop after that frame;
// the frames still in the pipeline are then drained, none lost, none extra.
TEST_F(CapturedFrames, AnEarlyEndDrainsThePipeline) {
    VideodumpSequence videodump(2);
    videodump.SetFolder(folder.string());
    videodump.Allocate(Width, Height);
    VideoCapture capture(videodump, VideoCapture::ReadBack::Pipelined);
    capture.Allocate(Width, Height);
    CapturingHost host(capture, 5, &CapturedFrames::Frame);
    FrameLoopSettings settings;
    settings.video = true;
    settings.beatsPerSecond = 2.0f;
    settings.playLength = 1000.0f;
    const uint32_t frames = RunFrameLoop(host, settings);
    RunningFlag = true;
    capture.Finish();
    EXPECT_EQ(frames, 6u) << "the frame in which the window closed is still drawn";
    std::vector<std::string> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, FrameNames(6));
}

// Workers meet the failures; the capture still reports the first one only,
// once, naming the first frame.
TEST_F(CapturedFrames, PipelinedFailedWritesAreReportedOnce) {
    LogCapture log;
    VideodumpSequence videodump(2);
    videodump.SetFolder((folder / "no-such-folder").string());
    videodump.Allocate(Width, Height);
    VideoCapture capture(videodump, VideoCapture::ReadBack::Pipelined);
    capture.Allocate(Width, Height);
    for (uint32_t frame = 0; frame < 6; ++frame) {
        capture.CaptureTexture(Frame(frame).get(), frame);
    }
    capture.Finish();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find("no-such-folder/videodump-00000000.jpeg: No such file"),
              std::string::npos)
        << log.Lines()[0].text;
    EXPECT_FALSE(fs::exists(folder / "no-such-folder"));
}

namespace videodump_test {

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace videodump_test

using videodump_test::NamesIn;

// A frame that cannot be written ends the capture there: the frames before
// it are on disk, whole, and none after it, not even those already in
// flight on the workers when it failed; the frame loop ends soon after.
TEST_F(CapturedFrames, AFailedWriteStopsTheCaptureAtThatFrame) {
    constexpr uint32_t Failing = 4;
    for (int threads : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " worker threads");
        const fs::path out = folder / ("threads-" + std::to_string(threads));
        // A folder holding frame 4's name stops even root from writing it.
        fs::create_directories(out / VideoFrameFileName(Failing));
        LogCapture log;
        VideodumpSequence videodump(threads);
        videodump.SetFolder(out.string());
        videodump.Allocate(Width, Height);
        VideoCapture capture(videodump, ReadBackFor(threads));
        capture.Allocate(Width, Height);
        CapturingHost host(capture, std::numeric_limits<uint32_t>::max(), &CapturedFrames::Frame);
        FrameLoopSettings settings;
        settings.video = true;
        settings.beatsPerSecond = 2.0f;
        settings.playLength = 1000.0f;
        const uint32_t frames = RunFrameLoop(host, settings);
        capture.Finish();
        EXPECT_LT(frames, Failing + VideodumpSequence::MaxThreads + 4)
            << "the loop went on after the failure";
        EXPECT_TRUE(capture.Stopped());
        EXPECT_EQ(capture.FramesWritten(), Failing);
        std::vector<std::string> expected = FrameNames(Failing + 1); // the last is the folder
        EXPECT_EQ(NamesIn(out), expected);
        for (const std::string& name : FrameNames(Failing)) {
            EXPECT_FALSE(ReadBytes(out / name).empty()) << name;
        }
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_NE(
            log.Lines()[0].text.find(VideoFrameFileName(Failing) + ": Is a directory; the capture stops"),
            std::string::npos)
            << log.Lines()[0].text;
    }
}

// After the last frame: the manifest counts the frames this capture wrote,
// and one Warning names the files an earlier, longer capture left past them,
// which stay. Only names the capture makes count, and only files.
TEST_F(CapturedFrames, TheManifestAndTheWarningAboutLaterFrames) {
    for (uint32_t frame : {3u, 4u, 6u}) {
        std::ofstream(folder / VideoFrameFileName(frame)) << "old";
    }
    fs::create_directories(folder / VideoFrameFileName(9));
    std::ofstream(folder / "videodump-7.jpeg") << "not a frame name";
    std::ofstream(folder / "videodump-0000000x.jpeg") << "not a frame name";
    std::ofstream(folder / CaptureManifestName) << "frames=7\n";

    LogCapture log;
    VideodumpSequence videodump(2);
    videodump.SetFolder(folder.string());
    videodump.Allocate(Width, Height);
    VideoCapture capture(videodump, VideoCapture::ReadBack::Pipelined);
    capture.Allocate(Width, Height);
    ASSERT_TRUE(videodump.Begin());
    EXPECT_FALSE(fs::exists(folder / CaptureManifestName));
    for (uint32_t frame = 0; frame < 3; ++frame) {
        capture.CaptureTexture(Frame(frame).get(), frame);
    }
    capture.Finish();
    EXPECT_TRUE(videodump.WriteManifest(true));
    videodump.WarnAboutLaterFrames();
    const std::vector<unsigned char> manifest = ReadBytes(folder / CaptureManifestName);
    EXPECT_EQ(std::string(manifest.begin(), manifest.end()),
              "frames=3\npattern=videodump-%08d.jpeg\nrate=60\ncomplete=yes\n");
    EXPECT_FALSE(HoldsTemporaries(folder));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    const std::string warning =
        "3 videodump files of an earlier capture lie past this capture's last frame in " + folder.string() +
        " (videodump-00000003.jpeg to videodump-00000006.jpeg): left out of this film by "
        "tools/encode-video.sh, not deleted";
    EXPECT_EQ(log.Lines()[0].message, warning);
    for (uint32_t frame : {3u, 4u, 6u}) {
        EXPECT_TRUE(fs::exists(folder / VideoFrameFileName(frame)));
    }

    // Once they are gone, nothing to say; a manifest that cannot be written
    // is an Error.
    for (uint32_t frame : {3u, 4u, 6u}) {
        fs::remove(folder / VideoFrameFileName(frame));
    }
    fs::remove(folder / CaptureManifestName);
    fs::create_directories(folder / CaptureManifestName / "in-the-way");
    log.Clear();
    videodump.WarnAboutLaterFrames();
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(videodump.WriteManifest(false));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the capture's manifest"));
    EXPECT_FALSE(HoldsTemporaries(folder));
}

TEST(VideoCapture, ThreadsFromTheEnvironment) {
    struct Case {
        const char* value; // null: not set
        int threads;
        bool warned;
    };
    const Case cases[] = {
        {nullptr, VideodumpSequence::DefaultThreads, false},
        {"0", 0, false},
        {"3", 3, false},
        {"8", 8, false},
        {"9", VideodumpSequence::DefaultThreads, true},
        {"", VideodumpSequence::DefaultThreads, true},
        {"two", VideodumpSequence::DefaultThreads, true},
        {"-1", VideodumpSequence::DefaultThreads, true},
        {"1 ", VideodumpSequence::DefaultThreads, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("not set"));
        // Where the system keeps no empty variable, "" is "not set": no warning.
        bool set = false;
        if (c.value) {
            set = Platform::SetEnvironment("LUMO_CAPTURE_THREADS", c.value);
            EXPECT_TRUE(set || !*c.value);
        } else {
            Platform::UnsetEnvironment("LUMO_CAPTURE_THREADS");
        }
        LogCapture log;
        EXPECT_EQ(VideodumpSequence::ThreadsFromEnvironment(), c.threads);
        EXPECT_EQ(log.Contains(LogLevel::Warning, "LUMO_CAPTURE_THREADS"), c.warned && set);
    }
    Platform::UnsetEnvironment("LUMO_CAPTURE_THREADS");
}
