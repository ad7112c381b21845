#include "platform/Platform.h"
#include "support/LogCapture.h"
#include "support/LogText.h"
#include "support/SilentMp3.h"
#include "support/SystemFiles.h"
#include "system/File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Per process, so parallel test runs do not share files.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(System::ProcessId()) + "-" + name)).string();
}

std::string WriteBytes(const std::string& name, const std::string& bytes) {
    std::string path = TempPath(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

std::string WriteSilentMp3(const std::string& name, unsigned char rateByte, unsigned char modeByte,
                           size_t frameBytes, int frames) {
    return WriteBytes(name, SilentMp3({rateByte, modeByte, frameBytes, frames}));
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

// The bytes this process has read from files and pipes so far ("rchar").
uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// An ID3v2.4 tag of exactly bodyBytes after its 10-byte header, filled with
// what looks like MPEG frames at 48000 Hz, so a decoder that read into it
// would find music of another rate.
std::string Id3v2Tag(size_t bodyBytes) {
    std::string body = SilentMp3({0x94, 0x04, 384, static_cast<int>(bodyBytes / 384)});
    body.resize(bodyBytes, '\0');
    std::string tag = "ID3";
    tag += '\x04';
    tag += '\0';
    tag += '\0';
    for (int shift : {21, 14, 7, 0}) {
        tag += static_cast<char>((bodyBytes >> shift) & 0x7F);
    }
    return tag + body;
}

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
        EXPECT_DOUBLE_EQ(stream->Length(), Frames * SamplesPerFrame / c.sourceRate) << c.name;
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

// MP3 files joined end to end: a change of channel count is followed (every
// frame decodes to stereo); a change of sample rate is refused, since the
// rest would play at the wrong speed.
TEST(MusicStream, FollowsChannelChangesAndRefusesRateChanges) {
    LogCapture capture;
    const std::string channels =
        WriteBytes("lumo-mono-then-stereo.mp3",
                   SilentMp3({0x90, 0xC4, 417, Frames}) + SilentMp3({0x90, 0x04, 417, Frames}));
    std::unique_ptr<Platform::MusicStream> stream = Platform::MusicStream::Open(channels);
    ASSERT_NE(stream, nullptr);
    EXPECT_DOUBLE_EQ(stream->Length(), 2 * Frames * SamplesPerFrame / 44100.0);
    EXPECT_EQ(DecodeAll(*stream), 2 * Frames * SamplesPerFrame);
    EXPECT_TRUE(capture.Lines().empty()) << AllLogText(capture);

    const std::string rates =
        WriteBytes("lumo-44100-then-48000.mp3",
                   SilentMp3({0x90, 0x04, 417, Frames}) + SilentMp3({0x94, 0x04, 384, Frames}));
    EXPECT_EQ(Platform::MusicStream::Open(rates), nullptr);
    EXPECT_EQ(capture.Lines().size(), 1u) << AllLogText(capture);
    EXPECT_TRUE(
        capture.Contains(LogLevel::Error, "Music file " + rates +
                                              " changes its sample rate partway (from 44100 Hz to 48000 "
                                              "Hz), which is not supported: the music is silent"))
        << AllLogText(capture);
    std::remove(channels.c_str());
    std::remove(rates.c_str());
}

// An ID3v2 tag (pictures can make it hundreds of megabytes) is skipped by its
// size, never read: the music is exactly that of the file without it.
TEST(MusicStream, SkipsAnId3v2TagWithoutReadingIt) {
    constexpr size_t TagBytes = 8u << 20;
    const std::string music = SilentMp3({0x90, 0x04, 417, Frames});
    const std::string plainPath = WriteBytes("lumo-untagged.mp3", music);
    const std::string taggedPath = WriteBytes("lumo-tagged.mp3", Id3v2Tag(TagBytes) + music);

    std::unique_ptr<Platform::MusicStream> plain = Platform::MusicStream::Open(plainPath);
    ASSERT_NE(plain, nullptr);
    std::vector<float> plainSamples;
    DecodeAll(*plain, &plainSamples);

    const uint64_t before = BytesReadByProcess();
    std::unique_ptr<Platform::MusicStream> tagged = Platform::MusicStream::Open(taggedPath);
    ASSERT_NE(tagged, nullptr);
    EXPECT_DOUBLE_EQ(tagged->Length(), plain->Length());
    std::vector<float> taggedSamples;
    DecodeAll(*tagged, &taggedSamples);
    const uint64_t read = BytesReadByProcess() - before;
    EXPECT_EQ(taggedSamples.size(), 2 * Frames * SamplesPerFrame);
    EXPECT_EQ(taggedSamples, plainSamples);
    EXPECT_LT(read, TagBytes / 4) << "the tag was read";
    std::remove(plainPath.c_str());
    std::remove(taggedPath.c_str());
}

// A named pipe, a folder or a device as the music: one Error naming it, no
// music, and nothing waited on (a pipe without a writer would block an open
// for ever). The open runs on a thread so that a regression fails the test
// rather than hanging the suite.
TEST(Audio, RefusesMusicThatIsNotARegularFileWithoutWaiting) {
    const std::string folder = TempPath("lumo-music-folder");
    std::filesystem::create_directory(folder);
    const std::string pipe = TempPath("lumo-music-pipe");
    ASSERT_TRUE(MakeNamedPipe(pipe));
    struct Case {
        std::string path;
        const char* kind;
    };
    const Case cases[] = {{pipe, "a named pipe"}, {folder, "a folder"}, {"/dev/zero", "a device"}};

    std::unique_ptr<Platform::Audio> audio = Platform::Audio::Create();
    audio->Init(); // SDL's dummy device where the environment chooses it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture capture;
        std::promise<bool> opened;
        std::future<bool> result = opened.get_future();
        std::thread opener([&] { opened.set_value(audio->OpenStream(c.path)); });
        const bool finished = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!finished) {
            // A writer lets an open blocked on the pipe return.
            OpenAndCloseNamedPipe(c.path);
        }
        opener.join();
        ASSERT_TRUE(finished) << "opening waited on " << c.kind;
        EXPECT_FALSE(result.get());
        audio->Play();
        EXPECT_FALSE(audio->IsPlaying());
        EXPECT_EQ(capture.Lines().size(), 1u) << AllLogText(capture);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "Music file " + c.path + " is " + c.kind +
                                                          ", not a regular file: the music is silent"))
            << AllLogText(capture);
    }
    audio->Shutdown();
    std::remove(pipe.c_str());
    std::filesystem::remove(folder);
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
