#include "support/ChildProcess.h"
#include "support/RampProduction.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using RunResult = ChildProcessResult;

std::string MakeTempFolder(const char* prefix) {
    return MakeTemporaryFolder(prefix).string();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a run's standard output went to, for the runs that keep it.
std::string OutputPath(const std::string& logFolder) {
    return logFolder + "/stdout.txt";
}

// Runs program in folder with the arguments, under the test's own display
// and SDL's dummy audio driver, with extra environment entries; a run still
// going after limitSeconds is killed. whileRunning, when given, is called with the process id
// every few milliseconds while it runs. Standard output goes to
// OutputPath(logFolder).
RunResult RunProgram(const std::string& programPath, const std::string& folder,
                     const std::vector<std::string>& arguments, const std::string& logFolder,
                     const std::function<void(ProcessId)>& whileRunning = nullptr,
                     const std::vector<std::string>& extraEnvironment = {}, int limitSeconds = 280) {
    ChildProcessOptions options;
    options.program = programPath;
    options.arguments = arguments;
    options.folder = folder;
    options.outputPath = OutputPath(logFolder);
    options.errorPath = logFolder + "/stderr.txt";
    options.environment = {"SDL_AUDIODRIVER=dummy"};
    options.environment.insert(options.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    if (!std::getenv("LSAN_OPTIONS")) {
        // Leaks kept for the process's life inside X, Mesa and SDL are not ours.
        options.environment.push_back("LSAN_OPTIONS=suppressions=" LUMO_SOURCE_DIR
                                      "/tools/lsan.supp:print_suppressions=1");
    }
    options.whileRunning = whileRunning;
    // Generous: a sanitizer build starting X, Mesa and SDL is slow, but a
    // player that does not stop must fail the test rather than block it.
    options.limitSeconds = limitSeconds;
    return RunChildProcess(options);
}

// The player with one optional argument.
RunResult RunPlayer(const std::string& folder, const std::string& argument, const std::string& logFolder,
                    const std::function<void(ProcessId)>& whileRunning = nullptr,
                    const std::vector<std::string>& extraEnvironment = {}, int limitSeconds = 280) {
    std::vector<std::string> arguments;
    if (!argument.empty()) {
        arguments.push_back(argument);
    }
    return RunProgram(LUMO_PLAYER_PATH, folder, arguments, logFolder, whileRunning, extraEnvironment,
                      limitSeconds);
}

class PlayerSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run the tests under xvfb-run";
        runFolder = MakeTempFolder("lumo-player-run");
        logFolder = MakeTempFolder("lumo-player-log");
        ASSERT_FALSE(runFolder.empty());
        ASSERT_FALSE(logFolder.empty());
        // The player reads the engine's own stubs from its working folder.
        fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", fs::path(runFolder) / "engine",
                 fs::copy_options::recursive);
    }
    // Every file the player wrote into the run folder: all but the engine's
    // stubs and the documents the test put there.
    std::vector<std::string> FilesWritten() const {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(runFolder)) {
            const fs::path name = entry.path().filename();
            if (name != "engine" && name != "loading.lumo" && name != "demo.lumo") {
                files.push_back(entry.path().filename().string());
            }
        }
        return files;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(runFolder, ignored);
        fs::remove_all(logFolder, ignored);
    }
    std::string runFolder;
    std::string logFolder;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

} // namespace

TEST_F(PlayerSmoke, StopsCleanlyWithoutDocuments) {
    for (const char* argument : {"", "--window", "--video"}) {
        RunResult run = RunPlayer(runFolder, argument, logFolder);
        const std::string& err = run.errorOutput;
        SCOPED_TRACE(std::string("argument \"") + argument + "\", stderr:\n" + err);
        ASSERT_TRUE(run.finished) << "the player did not stop";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Has(err, "]: Cannot open file for read: loading.lumo\n"));
        EXPECT_TRUE(Has(err, "The demo cannot start without loading.lumo"));
        EXPECT_FALSE(Has(err, "demo.lumo"));
        // Audio is started in the real-time modes only; the dummy driver has a device.
        bool video = std::string(argument) == "--video";
        EXPECT_EQ(Has(err, "]: dev 1: "), !video);
        EXPECT_FALSE(Has(err, "Can't initialize BASS"));
        EXPECT_TRUE(FilesWritten().empty()) << "the player writes nothing here";
    }
}

constexpr const char* EmptyMovieDocument =
    R"({"nodes": [{"node": "Properties", "id": 2}, {"node": "Movie", "id": 3},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";

// Both documents load through the loader; demo.lumo's tempo and length are read.
TEST_F(PlayerSmoke, LoadsBothDocuments) {
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << R"({"nodes": [
        {"node": "Properties", "id": 5, "slots": {"BPM": {"default": 120}}},
        {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3]}}},
        {"node": "Float", "id": 3, "value": 1.5},
        {"node": "Movie", "id": 4},
        {"node": "Document", "id": 1,
         "slots": {"graphs": {"connect": [2]}, "properties": {"connect": 5}, "movie": {"connect": 4}}}
    ]})";
    RunResult run = RunPlayer(runFolder, "--window", logFolder);
    const std::string& err = run.errorOutput;
    SCOPED_TRACE("stderr:\n" + err);
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(err, "]: Reading file done: loading.lumo\n"));
    EXPECT_TRUE(Has(err, "]: Reading file done: demo.lumo\n"));
    // The three progress lines per document and nothing else from the loader.
    EXPECT_EQ(Count(err, "[JSONDeserializer::"), 6u);
    EXPECT_FALSE(Has(err, "[JsonFields::"));
    EXPECT_EQ(Count(err, "]: Loading nodes...\n"), 2u);
    EXPECT_EQ(Count(err, "]: Loading connections...\n"), 2u);
    EXPECT_EQ(Count(err, "]: Loading done.\n"), 2u);
    EXPECT_TRUE(Has(err, "]: demo.lumo is loaded: 120 BPM, 0 beats\n"));
    EXPECT_TRUE(FilesWritten().empty()) << "only video mode writes frames";
}

// A start the player refuses ends the run cleanly, with exit code 0, an
// error naming what was wrong and no frame written, at each step where
// start-up can stop: the engine's own stubs (before any document is read),
// the loading screen (before demo.lumo is read) and the demo. What each
// step refuses is tested in-process against the functions that decide it
// (StartUpTest.cpp).
TEST_F(PlayerSmoke, StopsCleanlyOnUnusableDocuments) {
    const std::string valid = EmptyMovieDocument;
    const std::string root = R"({"nodes": [{"node": "Document", "id": 1}]})";
    struct Case {
        const char* argument;
        bool withoutEngineStub;
        std::string loading;
        std::string demo;
        std::vector<std::string> once;   // each in exactly one line
        std::vector<std::string> absent; // in no line
        bool demoRead;
    };
    const Case cases[] = {
        {"--window",
         true,
         root,
         root,
         {"No shader stub \"postprocess/depth-of-field\" in the library"},
         {"loading.lumo"},
         false},
        {"--video",
         false,
         "{}",
         valid,
         {"The document has no \"nodes\"", "loading.lumo holds no document"},
         {},
         false},
        {"--video",
         false,
         valid,
         "[1, 2",
         {"The document is not valid JSON: ", "demo.lumo holds no document"},
         {},
         true},
    };
    const fs::path engineStub = fs::path(runFolder) / "engine/main/postprocess/depth-of-field.shader";
    const std::string engineStubText = ReadText(engineStub.string());
    for (const Case& c : cases) {
        if (c.withoutEngineStub) {
            fs::remove(engineStub);
        } else {
            std::ofstream(engineStub, std::ios::binary | std::ios::trunc) << engineStubText;
        }
        std::ofstream(runFolder + "/loading.lumo", std::ios::trunc) << c.loading;
        std::ofstream(runFolder + "/demo.lumo", std::ios::trunc) << c.demo;
        RunResult run = RunPlayer(runFolder, c.argument, logFolder);
        const std::string& err = run.errorOutput;
        SCOPED_TRACE(std::string(c.argument) + "\nloading.lumo: " + c.loading + "\ndemo.lumo: " + c.demo +
                     "\nstderr:\n" + err);
        ASSERT_TRUE(run.finished) << "the player did not stop";
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& text : c.once) {
            EXPECT_EQ(Count(err, text), 1u) << text;
        }
        for (const std::string& text : c.absent) {
            EXPECT_FALSE(Has(err, text)) << text;
        }
        EXPECT_EQ(Has(err, "Reading file done: demo.lumo"), c.demoRead);
        EXPECT_FALSE(Has(err, "is loaded:"));
        EXPECT_TRUE(FilesWritten().empty()) << "no frame is written";
    }
}

// A document chaining many thousands of graphs loads in linear time and is
// walked, updated and released on the player's ordinary stack.
TEST_F(PlayerSmoke, DeepChainsLoadAndRelease) {
    constexpr int Depth = 60000;
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream demo(runFolder + "/demo.lumo");
    demo << "{\"nodes\": [{\"node\": \"Properties\", \"id\": 0}, {\"node\": \"Graph\", \"id\": 1}";
    for (int i = 2; i <= Depth; ++i) {
        demo << ",\n{\"node\": \"Graph\", \"id\": " << i << ", \"slots\": {\"nodes\": {\"connect\": ["
             << i - 1 << "]}}}";
    }
    demo << ",\n{\"node\": \"Movie\", \"id\": -2}";
    demo << ",\n{\"node\": \"Document\", \"id\": -1, \"slots\": {\"graphs\": {\"connect\": [" << Depth
         << "]}, \"properties\": {\"connect\": 0}, \"movie\": {\"connect\": -2}}}]}";
    demo.close();
    RunResult run = RunPlayer(runFolder, "--video", logFolder);
    SCOPED_TRACE("stderr tail:\n" +
                 run.errorOutput.substr(run.errorOutput.size() > 2000 ? run.errorOutput.size() - 2000 : 0));
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.errorOutput, "]: demo.lumo is loaded: 135 BPM, 0 beats\n"));
}

namespace {

// Four beats at 120 BPM (see RampProduction).
const std::string RampDocument = RampProduction("120", "4.0", "4.0");

// RampDocument with another clip length, in beats.
std::string RampDocumentOfLength(const std::string& beats) {
    return RampProduction("120", "4.0", beats);
}

// The manifest a capture leaves for its film.
std::string Manifest(size_t frames, bool complete) {
    return "frames=" + std::to_string(frames) +
           "\npattern=videodump-%08d.jpeg\nrate=60\ncomplete=" + (complete ? "yes" : "no") + "\n";
}

struct Jpeg {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // Channel c of pixel (x, y), y counted from the top row.
    int At(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

bool DecodeJpeg(const std::string& path, Jpeg& image) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    bool ok = decoder && tjDecompressHeader3(decoder, data.data(), data.size(), &image.width, &image.height,
                                             &subsampling, &colorspace) == 0;
    if (ok) {
        image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
        ok = tjDecompress2(decoder, data.data(), data.size(), image.rgb.data(), image.width, image.width * 3,
                           image.height, TJPF_RGB, 0) == 0;
    }
    if (decoder) {
        tjDestroy(decoder);
    }
    return ok;
}

} // namespace

// A whole capture: every frame from beat 0 to the play length is written,
// top row first, with the exact colours of a clip drawn after
// post-processing, following a spline frame by frame.
TEST_F(PlayerSmoke, VideoCaptureWritesEveryFrame) {
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << RampDocument;
    RunResult run = RunPlayer(runFolder, "--video", logFolder);
    const std::string& err = run.errorOutput;
    SCOPED_TRACE("stderr:\n" + err);
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(err, "]: demo.lumo is loaded: 120 BPM, 4 beats\n"));

    std::set<std::string> files;
    for (const std::string& name : FilesWritten()) {
        if (name.starts_with("videodump-")) {
            files.insert(name);
        }
    }
    // Frame n shows beat n / 30; beat 4 is frame 120, the last one.
    ASSERT_EQ(files.size(), 121u);
    EXPECT_EQ(*files.begin(), "videodump-00000000.jpeg");
    EXPECT_EQ(*files.rbegin(), "videodump-00000120.jpeg");

    struct Expected {
        int frame;
        int red; // the top half's red: 255 x beat / 4
    };
    // Frame 120 is beat 4, where the clip has ended: nothing drawn, black.
    for (const Expected& e : {Expected{0, 0}, Expected{30, 64}, Expected{60, 128}, Expected{119, 253}}) {
        char name[32];
        std::snprintf(name, sizeof name, "videodump-%08d.jpeg", e.frame);
        SCOPED_TRACE(name);
        Jpeg image;
        ASSERT_TRUE(DecodeJpeg(runFolder + "/" + name, image));
        ASSERT_EQ(image.width, 1920);
        ASSERT_EQ(image.height, 1080);
        for (int x : {10, 960, 1900}) {
            EXPECT_NEAR(image.At(x, 100, 0), e.red, 3);
            EXPECT_NEAR(image.At(x, 100, 1), 0, 3);
            EXPECT_NEAR(image.At(x, 100, 2), 0, 3);
            EXPECT_NEAR(image.At(x, 980, 0), 0, 3);
            EXPECT_NEAR(image.At(x, 980, 1), 0, 3);
            EXPECT_NEAR(image.At(x, 980, 2), 255, 3);
        }
    }
    Jpeg last;
    ASSERT_TRUE(DecodeJpeg(runFolder + "/videodump-00000120.jpeg", last));
    EXPECT_NEAR(last.At(960, 100, 0), 0, 3);
    EXPECT_NEAR(last.At(960, 980, 2), 0, 3);

    // The manifest tells tools/encode-video.sh the whole film.
    EXPECT_EQ(ReadText(runFolder + "/videodump.txt"), Manifest(121, true));
    EXPECT_TRUE(Has(ReadText(OutputPath(logFolder)), "Captured 121 frames in "));
}

// A termination signal ends a capture like closing the window: after the
// frame being drawn, with every file written whole, the manifest counting
// them, and exit code 1, as the film is not whole.
TEST_F(PlayerSmoke, ATerminationSignalEndsTheCaptureAfterAWholeFrame) {
    // Long enough that only the signal ends it.
    const std::string demo = RampDocumentOfLength("100000.0");
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << demo;
    bool signalled = false;
    RunResult run = RunPlayer(runFolder, "--video", logFolder, [&](ProcessId pid) {
        if (!signalled && fs::exists(fs::path(runFolder) / "videodump-00000003.jpeg")) {
            RequestStop(pid);
            signalled = true;
        }
    });
    SCOPED_TRACE("stderr:\n" + run.errorOutput);
    ASSERT_TRUE(signalled) << "no frames were written";
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.errorOutput, "The capture was interrupted: "));
    std::vector<std::string> frames = FilesWritten();
    std::erase(frames, "videodump.txt");
    EXPECT_EQ(ReadText(runFolder + "/videodump.txt"), Manifest(frames.size(), false));
    EXPECT_GE(frames.size(), 4u);
    EXPECT_LT(frames.size(), 1000u);
    // The frames still on their way when the signal came are written too:
    // the files are the first frames, none missing.
    std::sort(frames.begin(), frames.end());
    for (size_t i = 0; i < frames.size(); ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "videodump-%08zu.jpeg", i);
        EXPECT_EQ(frames[i], name);
        Jpeg image;
        EXPECT_TRUE(DecodeJpeg(runFolder + "/" + frames[i], image)) << frames[i] << " is not a whole JPEG";
    }
}

// The frames a pipelined capture writes are byte for byte those of the
// single-threaded one, all of them.
TEST_F(PlayerSmoke, PipelinedCaptureWritesTheSingleThreadedBytes) {
    // One beat: frames 0 to 30.
    const std::string demo = RampDocumentOfLength("1.0");
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << demo;

    std::map<std::string, std::string> single;
    RunResult run = RunPlayer(runFolder, "--video", logFolder, nullptr, {"LUMO_CAPTURE_THREADS=0"});
    ASSERT_TRUE(run.finished) << run.errorOutput;
    for (const std::string& name : FilesWritten()) {
        single[name] = ReadText(runFolder + "/" + name);
        fs::remove(fs::path(runFolder) / name);
    }
    ASSERT_EQ(single.size(), 32u) << run.errorOutput; // 31 frames and the manifest

    run = RunPlayer(runFolder, "--video", logFolder, nullptr, {"LUMO_CAPTURE_THREADS=3"});
    ASSERT_TRUE(run.finished) << run.errorOutput;
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> names = FilesWritten();
    EXPECT_EQ(names.size(), single.size());
    for (const std::string& name : names) {
        auto expected = single.find(name);
        ASSERT_NE(expected, single.end()) << name << " was not written single-threaded";
        EXPECT_TRUE(ReadText(runFolder + "/" + name) == expected->second) << name << " differs";
    }
}

// A folder frame 0 cannot be written to is refused before anything is
// rendered, with exit code 1. A folder holding frame 0's name stands for a
// read-only one, which does not stop root.
TEST_F(PlayerSmoke, VideoCaptureRefusesAFolderItCannotWriteTo) {
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << RampDocument;
    fs::create_directory(fs::path(runFolder) / "videodump-00000000.jpeg");
    std::ofstream(runFolder + "/videodump.txt") << "frames=7\n";
    RunResult run = RunPlayer(runFolder, "--video", logFolder);
    SCOPED_TRACE("stderr:\n" + run.errorOutput);
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Count(run.errorOutput, "Cannot write video frames into " + fs::canonical(runFolder).string() +
                                         " (videodump-00000000.jpeg): Is a directory; nothing is captured"),
              1u);
    EXPECT_FALSE(Has(ReadText(OutputPath(logFolder)), "frame")) << "no frame was rendered";
    std::vector<std::string> files = FilesWritten();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"videodump-00000000.jpeg", "videodump.txt"}));
}

// The first frame that cannot be written stops the capture: exactly the
// frames before it are on disk, the summary and the manifest count them, the
// files an earlier capture left past them are named, and the exit code is 1.
// Both capture paths.
TEST_F(PlayerSmoke, AFailedWriteStopsTheCaptureWithExitCode1) {
    const std::string demo = RampDocumentOfLength("1.0");
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << demo;
    for (const char* threads : {"LUMO_CAPTURE_THREADS=0", "LUMO_CAPTURE_THREADS=2"}) {
        SCOPED_TRACE(threads);
        for (const std::string& name : FilesWritten()) {
            fs::remove_all(fs::path(runFolder) / name);
        }
        fs::create_directory(fs::path(runFolder) / "videodump-00000005.jpeg");
        for (const char* stale : {"videodump-00000040.jpeg", "videodump-00000041.jpeg"}) {
            std::ofstream(runFolder + "/" + stale) << "an earlier capture";
        }
        std::ofstream(runFolder + "/videodump.txt") << "frames=42\n";
        RunResult run = RunPlayer(runFolder, "--video", logFolder, nullptr, {threads});
        const std::string& err = run.errorOutput;
        SCOPED_TRACE("stderr:\n" + err);
        ASSERT_TRUE(run.finished) << "the player did not stop";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(
            Count(err, "Cannot write video frame videodump-00000005.jpeg: Is a directory; the capture stops"),
            1u);
        EXPECT_EQ(Count(err, "2 videodump files of an earlier capture lie past this capture's last frame"),
                  1u);
        EXPECT_TRUE(Has(err, "(videodump-00000040.jpeg to videodump-00000041.jpeg)"));
        EXPECT_FALSE(Has(err, "The capture was interrupted"));
        EXPECT_TRUE(Has(ReadText(OutputPath(logFolder)), "Captured 5 frames in "));
        EXPECT_EQ(ReadText(runFolder + "/videodump.txt"), Manifest(5, false));
        std::vector<std::string> files = FilesWritten();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{
                             "videodump-00000000.jpeg", "videodump-00000001.jpeg", "videodump-00000002.jpeg",
                             "videodump-00000003.jpeg", "videodump-00000004.jpeg", "videodump-00000005.jpeg",
                             "videodump-00000040.jpeg", "videodump-00000041.jpeg", "videodump.txt"}));
        for (int frame = 0; frame < 5; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "videodump-%08d.jpeg", frame);
            Jpeg image;
            EXPECT_TRUE(DecodeJpeg(runFolder + "/" + name, image)) << name << " is not a whole JPEG";
        }
    }
}

class ProfilerSmoke : public PlayerSmoke {
protected:
    RunResult Profile(const std::vector<std::string>& arguments) {
        return RunProgram(LUMO_PROFILE_PATH, runFolder, arguments, logFolder);
    }
};

// By default the profiler measures the capture without writing a file; the
// table, the floor and the loops are printed.
TEST_F(ProfilerSmoke, ProfilesTheFirstFramesWithoutWritingFiles) {
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << RampDocument;
    RunResult run = Profile({"3", "--loops"});
    const std::string output = ReadText(OutputPath(logFolder));
    SCOPED_TRACE("stdout:\n" + output + "\nstderr:\n" + run.errorOutput);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    for (const char* text :
         {"3 frames profiled", "render + post-processing, fenced (GPU work)", "JPEG encode",
          "engine CPU share of the frame time: ", "floor: clear + read-back + encode", "times the floor",
          "render only: movie, present, swap", "capture, single-threaded",
          "capture, pipelined, 2 worker threads", "times the single-threaded frame rate"}) {
        EXPECT_TRUE(Has(output, text)) << text;
    }
    EXPECT_TRUE(FilesWritten().empty());
}

// --write adds the files and --every thins the frames; --csv has a line per
// profiled frame.
TEST_F(ProfilerSmoke, WritesFramesAndAProfileWhenAsked) {
    std::ofstream(runFolder + "/loading.lumo") << EmptyMovieDocument;
    std::ofstream(runFolder + "/demo.lumo") << RampDocument;
    const std::string csv = logFolder + "/profile.csv";
    RunResult run = Profile({"--write", "5", "--every", "2", "--csv", csv});
    const std::string output = ReadText(OutputPath(logFolder));
    SCOPED_TRACE("stdout:\n" + output + "\nstderr:\n" + run.errorOutput);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> files = FilesWritten();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"videodump-00000000.jpeg", "videodump-00000002.jpeg",
                                               "videodump-00000004.jpeg"}));
    std::istringstream lines(ReadText(csv));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].starts_with("frame,beat,time_callbacks,")) << rows[0];
    EXPECT_TRUE(rows[3].starts_with("4,0.1333,")) << rows[3];
}

TEST_F(ProfilerSmoke, RefusesArgumentsItDoesNotKnow) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, {"0"}, {"10", "20"}, {"--every"}, {"--csv"}}) {
        RunResult run = Profile(arguments);
        SCOPED_TRACE("stderr:\n" + run.errorOutput);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Has(run.errorOutput, "usage: lumo-profile [frames]"));
        EXPECT_FALSE(Has(run.errorOutput, "Reading file"));
    }
}

// The example production, played in video mode with GL errors logged
// (LUMO_GL_DEBUG=1): the checked run. Whatever the example holds, its frames
// draw without a GL error and, in a sanitizer build, without a sanitizer
// report. The run is the same on every machine: the copy's tempo is raised
// to 7200 BPM, so that video frame n is beat 2n, and the capture draws every
// second beat from 0 to the example's end at beat 104 (every clip of the
// example starts on an even beat), then ends by itself.
TEST_F(PlayerSmoke, TheExamplePlaysWithoutGLErrorsOrSanitizerReports) {
    // 120 beats a second: frame n is beat 2n.
    constexpr const char* TwoBeatsPerFrame = "\"BPM\": {\"default\": 7200.0}";
    // The example's own folder, links resolved (its engine/ is a link to the
    // engine's stubs).
    fs::remove_all(fs::path(runFolder) / "engine");
    fs::copy(fs::path(LUMO_SOURCE_DIR) / "examples" / "demo", runFolder, fs::copy_options::recursive);
    ASSERT_TRUE(fs::is_directory(fs::path(runFolder) / "engine" / "main"));
    ASSERT_FALSE(fs::is_symlink(fs::path(runFolder) / "engine"));
    std::string demo = ReadText(runFolder + "/demo.lumo");
    const std::string tempo = "\"BPM\": {\"default\": 120.0}";
    const size_t at = demo.find(tempo);
    ASSERT_NE(at, std::string::npos) << "the example's tempo is no longer " << tempo;
    demo.replace(at, tempo.size(), TwoBeatsPerFrame);
    std::ofstream(runFolder + "/demo.lumo", std::ios::binary | std::ios::trunc) << demo;

    // The whole example at 1920 x 1080 takes a while on a slow or busy machine.
    RunResult run = RunPlayer(runFolder, "--video", logFolder, nullptr, {"LUMO_GL_DEBUG=1"}, 1200);
    SCOPED_TRACE("stderr:\n" + run.errorOutput.substr(0, 20000));
    ASSERT_TRUE(run.finished) << "the player did not stop";
    // The whole film was captured.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.errorOutput, "LUMO_GL_DEBUG=1: debug context")) << "the GL check was not on";
    // The example is 104 beats long: frames 0 to 52.
    EXPECT_TRUE(Has(run.errorOutput, "demo.lumo is loaded: 7200 BPM, 104 beats"));
    EXPECT_EQ(Count(run.errorOutput, "GL error: "), 0u);
    for (const char* report :
         {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"}) {
        EXPECT_EQ(Count(run.errorOutput, report), 0u) << report;
    }
    std::vector<std::string> frames;
    for (const std::string& name : FilesWritten()) {
        if (name.starts_with("videodump-")) {
            frames.push_back(name);
        }
    }
    std::sort(frames.begin(), frames.end());
    ASSERT_EQ(frames.size(), 53u);
    EXPECT_EQ(frames.front(), "videodump-00000000.jpeg");
    EXPECT_EQ(frames.back(), "videodump-00000052.jpeg");
}

