#include "app/Platform.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Per process, so parallel test runs do not share files.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

// MPEG-1 Layer III frames whose side information is all zero decode to
// silence: enough to exercise opening, format conversion and the length.
// header bytes 2 and 3 choose bitrate, rate and channel mode.
std::string WriteSilentMp3(const std::string& name, unsigned char rateByte, unsigned char modeByte,
                           size_t frameBytes, int frames) {
    std::string path = TempPath(name);
    std::vector<unsigned char> frame(frameBytes, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = rateByte;
    frame[3] = modeByte;
    FILE* file = std::fopen(path.c_str(), "wb");
    for (int i = 0; i < frames; ++i) {
        std::fwrite(frame.data(), 1, frame.size(), file);
    }
    std::fclose(file);
    return path;
}

size_t DecodeAll(Platform::MusicStream& stream, std::vector<float>* samples = nullptr) {
    std::vector<float> buffer(2 * 1000);
    size_t total = 0;
    for (;;) {
        size_t got = stream.Read(buffer.data(), 1000);
        if (samples) {
            samples->insert(samples->end(), buffer.begin(),
                            buffer.begin() + static_cast<std::ptrdiff_t>(2 * got));
        }
        total += got;
        if (got < 1000) {
            return total;
        }
    }
}

constexpr int Frames = 40;
constexpr size_t SamplesPerFrame = 1152;

} // namespace

TEST(MusicStream, DecodesToStereoAt44100) {
    struct Case {
        const char* name;
        unsigned char rateByte;
        unsigned char modeByte;
        size_t frameBytes;
        double sourceRate;
    };
    const Case cases[] = {
        {"lumo-stereo-44100.mp3", 0x90, 0x04, 417, 44100.0}, // 128 kbit/s
        {"lumo-mono-44100.mp3", 0x90, 0xC4, 417, 44100.0},
        {"lumo-stereo-48000.mp3", 0x94, 0x04, 384, 48000.0},
    };
    for (const Case& c : cases) {
        std::string path = WriteSilentMp3(c.name, c.rateByte, c.modeByte, c.frameBytes, Frames);
        std::unique_ptr<Platform::MusicStream> stream = Platform::MusicStream::Open(path);
        ASSERT_NE(stream, nullptr) << c.name;
        std::vector<float> samples;
        size_t frames = DecodeAll(*stream, &samples);
        double expected = Frames * SamplesPerFrame * 44100.0 / c.sourceRate;
        EXPECT_EQ(frames, static_cast<size_t>(expected)) << c.name;
        for (float s : samples) {
            ASSERT_EQ(s, 0.0f) << c.name;
        }
        // Rewinding plays the same music again.
        ASSERT_TRUE(stream->Rewind()) << c.name;
        EXPECT_EQ(DecodeAll(*stream), frames) << c.name;
        std::remove(path.c_str());
    }
}

// A seek lands on the exact sample: what is left to read is the length
// from there, at the output rate, whatever the file's own rate.
TEST(MusicStream, SeeksToTheSampleAtATime) {
    struct Case {
        const char* name;
        unsigned char rateByte;
        size_t frameBytes;
        double sourceRate;
    };
    const Case files[] = {
        {"lumo-seek-44100.mp3", 0x90, 417, 44100.0},
        {"lumo-seek-48000.mp3", 0x94, 384, 48000.0},
    };
    for (const Case& c : files) {
        std::string path = WriteSilentMp3(c.name, c.rateByte, 0x04, c.frameBytes, Frames);
        std::unique_ptr<Platform::MusicStream> stream = Platform::MusicStream::Open(path);
        ASSERT_NE(stream, nullptr) << c.name;
        const size_t sourceFrames = Frames * SamplesPerFrame;
        const size_t length = static_cast<size_t>(sourceFrames * 44100.0 / c.sourceRate);
        auto outputAt = [&](double seconds) {
            return static_cast<size_t>(std::floor(seconds * c.sourceRate) * 44100.0 / c.sourceRate);
        };
        struct Seek {
            double seconds;
            bool inside;
            size_t left;
        };
        const Seek seeks[] = {
            {0.5, true, length - outputAt(0.5)},
            {0.0, true, length},
            {0.25, true, length - outputAt(0.25)},
            {-1.0, true, length}, // before the start: the start
            {NAN, true, length},
            {2.0, false, 0},                     // past the end (about 1 s): nothing left
            {0.5, true, length - outputAt(0.5)}, // and back again
        };
        for (const Seek& seek : seeks) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << seek.seconds << " s");
            EXPECT_EQ(stream->Seek(seek.seconds), seek.inside);
            EXPECT_EQ(DecodeAll(*stream), seek.left);
        }
        std::remove(path.c_str());
    }
}

TEST(MusicStream, MissingFileIsSilentAndGarbageIsReported) {
    LogCapture capture;
    EXPECT_EQ(Platform::MusicStream::Open("no-such-folder/demo.mp3"), nullptr);
    EXPECT_TRUE(capture.Lines().empty());

    std::string path = TempPath("lumo-not-music.mp3");
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("this is text, not MPEG audio\n", file);
    std::fclose(file);
    EXPECT_EQ(Platform::MusicStream::Open(path), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Cannot decode music file: " + path));
    std::remove(path.c_str());
}

// Runs under SDL's dummy driver (the test environment sets SDL_AUDIODRIVER).
TEST(Audio, PlaysThroughTheDummyDevice) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!driver || std::string(driver) != "dummy") {
        GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
    }
    std::unique_ptr<Platform::Audio> audio = Platform::Audio::Create();
    std::vector<Platform::AudioDevice> devices = audio->Devices();
    ASSERT_FALSE(devices.empty());
    EXPECT_TRUE(devices[0].enabled);
    EXPECT_FALSE(devices[0].name.empty());

    // Without a stream, Play does nothing.
    ASSERT_TRUE(audio->Init());
    EXPECT_TRUE(audio->Init());
    audio->Play();
    EXPECT_FALSE(audio->IsPlaying());
    EXPECT_FALSE(audio->OpenStream("no-such-folder/demo.mp3"));
    audio->Play();
    EXPECT_FALSE(audio->IsPlaying());

    // Long enough (about 26 s) that it cannot end during the test.
    std::string path = WriteSilentMp3("lumo-audio-test.mp3", 0x90, 0x04, 417, 1000);
    ASSERT_TRUE(audio->OpenStream(path));
    EXPECT_FALSE(audio->IsPlaying());
    audio->Seek(1.0); // a seek does not start the music
    EXPECT_FALSE(audio->IsPlaying());
    audio->Play();
    EXPECT_TRUE(audio->IsPlaying());
    audio->Play(); // restarts from the beginning
    EXPECT_TRUE(audio->IsPlaying());

    // Paused it still counts as playing; a seek past the end stops it until
    // a seek back, paused or not.
    audio->Pause();
    EXPECT_TRUE(audio->IsPlaying());
    audio->Seek(60.0);
    EXPECT_FALSE(audio->IsPlaying());
    audio->Seek(3.0);
    EXPECT_TRUE(audio->IsPlaying());
    audio->Resume();
    EXPECT_TRUE(audio->IsPlaying());
    audio->Seek(60.0);
    EXPECT_FALSE(audio->IsPlaying());
    audio->Seek(0.0);
    EXPECT_TRUE(audio->IsPlaying());
    audio->Shutdown();
    EXPECT_FALSE(audio->IsPlaying());
    audio->Play(); // after shut-down: nothing
    EXPECT_FALSE(audio->IsPlaying());
    std::remove(path.c_str());
}

TEST(Audio, WithoutAStreamOrDeviceNothingPlays) {
    std::unique_ptr<Platform::Audio> audio = Platform::Audio::Create();
    // Whether or not a device exists, a stream can be opened and Play is safe.
    std::string path = WriteSilentMp3("lumo-audio-nodevice.mp3", 0x90, 0x04, 417, 4);
    EXPECT_TRUE(audio->OpenStream(path));
    audio->Play();
    EXPECT_FALSE(audio->IsPlaying()) << "no device was opened";
    audio->Pause();
    audio->Seek(0.05);
    audio->Resume();
    EXPECT_FALSE(audio->IsPlaying());
    audio->Shutdown();
    std::remove(path.c_str());
}
