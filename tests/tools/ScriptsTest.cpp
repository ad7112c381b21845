// The film scripts (tools/encode-video.sh, tools/join-films.sh) against the
// real ffmpeg and ffprobe, on films of a few tiny frames that ffmpeg's own
// test sources make, so that no GL is needed; and tools/run-demo.sh with the
// programs it installs, builds and runs replaced by stand-ins.
#include "support/ChildProcess.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace scripts_test {
namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ffprobe as CMake found it and ffmpeg beside it; empty when either is missing.
std::string Ffprobe() {
    const std::string ffprobe = LUMO_FFPROBE_PATH;
    return !ffprobe.empty() && fs::exists(ffprobe.c_str()) ? ffprobe : "";
}

std::string Ffmpeg() {
    if (Ffprobe().empty()) {
        return "";
    }
    const std::string ffmpeg = (fs::path(Ffprobe()).parent_path() / "ffmpeg").string();
    return fs::exists(ffmpeg.c_str()) ? ffmpeg : "";
}

#define SKIP_WITHOUT_FFMPEG()                                                                                \
    if (Ffmpeg().empty()) {                                                                                  \
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";                       \
    }

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasTemporary(const fs::path& folder) {
    const std::vector<std::string> names = Names(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.ends_with(".part"); });
}

class Scripts : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeTemporaryFolder("lumo-scripts-");
        ASSERT_FALSE(root.empty());
        // The scripts' own temporary folders go here, to be seen removed.
        fs::create_directory(root / "tmp");
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs program in folder; output is standard output then standard error.
    ChildProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                           const fs::path& folder, std::vector<std::string> environment = {}) {
        ChildProcessOptions options;
        options.program = program;
        options.arguments = arguments;
        options.folder = folder.string();
        options.outputPath = (root / "stdout.txt").string();
        options.errorPath = (root / "stderr.txt").string();
        environment.push_back("TMPDIR=" + (root / "tmp").string());
        options.environment = environment;
        // A script that does not stop fails its case rather than blocking the suite.
        options.limitSeconds = 120;
        return RunChildProcess(options);
    }

    ChildProcessResult Script(const char* script, const std::vector<std::string>& arguments,
                              const fs::path& folder, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> all = {std::string(LUMO_SOURCE_DIR "/tools/") + script};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return Run("/bin/bash", all, folder, environment);
    }

    // ffmpeg run for a fixture; the case stops when it fails.
    void Make(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"-hide_banner", "-v", "error", "-nostdin", "-y"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ChildProcessResult made = Run(Ffmpeg(), all, root);
        ASSERT_EQ(made.exitCode, 0) << made.errorOutput;
    }

    // Frames 0 to count - 1 of a capture, videodump-%08d.jpeg in folder.
    void MakeFrames(const fs::path& folder, int count) {
        Make({"-f", "lavfi", "-i", "testsrc=size=16x16:rate=60", "-frames:v", std::to_string(count),
              "-start_number", "0", (folder / "videodump-%08d.jpeg").string()});
    }

    void MakeMusic(const fs::path& path, const std::string& seconds) {
        Make({"-f", "lavfi", "-i", "sine=frequency=440:duration=" + seconds, "-c:a", "libmp3lame",
              path.string()});
    }

    // A film of count pictures: H.264 yuv420p unless the extra arguments say otherwise.
    void MakeFilm(const fs::path& path, const std::string& size, int rate, int count,
                  const std::vector<std::string>& extra = {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) {
        std::vector<std::string> arguments = {
            "-f",        "lavfi",
            "-i",        "testsrc=size=" + size + ":rate=" + std::to_string(rate),
            "-frames:v", std::to_string(count)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(path.string());
        Make(arguments);
    }

    struct Probe {
        bool read = false;
        long pictures = 0;
        long soundPackets = 0;
        double seconds = 0.0;
    };

    Probe ProbeFilm(const fs::path& path) {
        ChildProcessResult run = Run(Ffprobe(),
                                     {"-v", "error", "-count_packets", "-show_entries",
                                      "stream=codec_type,nb_read_packets:format=duration", "-of",
                                      "default=noprint_wrappers=1", "file:" + path.string()},
                                     root);
        Probe probe;
        probe.read = run.exitCode == 0;
        std::istringstream lines(run.output);
        std::string line;
        std::string type;
        while (std::getline(lines, line)) {
            const std::string value = line.substr(line.find('=') + 1);
            if (line.starts_with("codec_type=")) {
                type = value;
            } else if (line.starts_with("nb_read_packets=")) {
                (type == "video" ? probe.pictures : probe.soundPackets) = std::atol(value.c_str());
            } else if (line.starts_with("duration=")) {
                probe.seconds = std::atof(value.c_str());
            }
        }
        return probe;
    }

    fs::path root;
};

// ---------------------------------------------------------------------------
// encode-video.sh

// The film has exactly the capture's frames and the music as AAC, padded
// with silence or cut to the pictures' length (ffmpeg 5.1 wrote no sound at
// all beside -frames:v); without music it is silent. It is written under a
// temporary name and renamed.
TEST_F(Scripts, EncodeVideoMakesTheFilmWithItsFramesAndTheMusic) {
    SKIP_WITHOUT_FFMPEG();
    struct Case {
        const char* name;
        int files;
        const char* manifest;
        const char* music; // seconds of music; null: no demo.mp3
        int frames;
    };
    const Case cases[] = {
        {"music longer than the film, cut", 12, "frames=12\ncomplete=yes\n", "1", 12},
        {"music shorter than the film, padded", 30, nullptr, "0.1", 30},
        {"later frames of an earlier capture left out", 9, "frames=6\ncomplete=yes\n", "1", 6},
        {"no music: a silent film", 5, nullptr, nullptr, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / "capture";
        fs::remove_all(folder);
        fs::create_directory(folder);
        MakeFrames(folder, c.files);
        if (c.manifest) {
            WriteFile(folder / "videodump.txt", c.manifest);
        }
        if (c.music) {
            MakeMusic(folder / "demo.mp3", c.music);
        }
        ChildProcessResult run = Script("encode-video.sh", {}, folder);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_TRUE(Has(run.output, std::to_string(c.frames) + " frames -> ")) << run.output;
        const Probe film = ProbeFilm(folder / "demo.mp4");
        ASSERT_TRUE(film.read);
        EXPECT_EQ(film.pictures, c.frames);
        EXPECT_EQ(film.soundPackets > 0, c.music != nullptr) << "the sound";
        EXPECT_NEAR(film.seconds, c.frames / 60.0, 0.5 / 60.0);
        EXPECT_FALSE(HasTemporary(folder)) << ::testing::PrintToString(Names(folder));
        EXPECT_TRUE(Names(root / "tmp").empty());
    }
}

// The film's frames are picked before ffmpeg is needed: the manifest's count
// when there is one, else every frame from 0 on; a gap among them is
// refused, naming the first missing frame. --check stops there.
TEST_F(Scripts, EncodeVideoEncodesExactlyTheLastCapturesFramesAndRefusesAGap) {
    struct Case {
        const char* name;
        std::vector<int> frames;
        const char* manifest; // null: none
        bool check;           // --check, else a real run
        int exitCode;
        const char* output; // on standard output (exit 0) or standard error
    };
    const Case cases[] = {
        {"later frames of an earlier capture",
         {0, 1, 2, 3, 4, 5},
         "frames=4\ncomplete=yes\n",
         true,
         0,
         "4 frames, videodump-00000000.jpeg to videodump-00000003.jpeg, make the film"},
        {"the same, encoded", {0, 1, 2, 3, 4, 5}, "frames=4\ncomplete=yes\n", false, 0, "4 frames -> "},
        {"a gap below the manifest's count",
         {0, 1, 3, 4},
         "frames=4\ncomplete=yes\n",
         true,
         1,
         "have a gap in"},
        {"a gap, refused before ffmpeg is looked for",
         {0, 2},
         "frames=3\ncomplete=yes\n",
         false,
         1,
         "1 missing, the first videodump-00000001.jpeg"},
        {"a capture that stopped", {0, 1, 2}, "frames=2\ncomplete=no\n", true, 0, "2 frames"},
        {"no manifest, no gap", {0, 1, 2}, nullptr, true, 0, "3 frames"},
        {"no manifest, a gap", {0, 1, 3}, nullptr, false, 1, "the first videodump-00000002.jpeg"},
        {"no frame 0", {1, 2}, nullptr, true, 1, "the first videodump-00000000.jpeg"},
        {"nothing captured", {}, nullptr, true, 1, "run lumo-player --video there first"},
        {"a capture that wrote nothing", {}, "frames=0\ncomplete=no\n", true, 1, "wrote no frame"},
        {"a manifest without a count", {0}, "frames=many\n", true, 1, "holds no frame count"},
        // The count is bounded by the files present: no walk over every number.
        {"a huge count",
         {0, 1, 2},
         "frames=9999999999\ncomplete=yes\n",
         true,
         1,
         "9999999996 missing, the first videodump-00000003.jpeg"},
        {"a large count, a gap at 10",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12},
         "frames=100000\ncomplete=yes\n",
         true,
         1,
         "99988 missing, the first videodump-00000010.jpeg"},
        {"numbers past eight digits",
         {0, 1, 123456789},
         nullptr,
         true,
         1,
         "the first videodump-00000002.jpeg"},
    };
    std::string frame;
    if (!Ffmpeg().empty()) {
        MakeFrames(root, 1);
        frame = ReadFile(root / "videodump-00000000.jpeg");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.check && c.exitCode == 0 && frame.empty()) {
            continue; // no ffmpeg to encode with
        }
        const fs::path run = root / "run";
        fs::remove_all(run);
        fs::create_directories(run);
        for (int number : c.frames) {
            char name[32];
            std::snprintf(name, sizeof name, "videodump-%08d.jpeg", number);
            WriteFile(run / name, frame.empty() ? "frame" : frame);
        }
        if (c.manifest) {
            WriteFile(run / "videodump.txt", c.manifest);
        }
        std::vector<std::string> arguments;
        if (c.check) {
            arguments.push_back("--check");
        }
        ChildProcessResult result = Script("encode-video.sh", arguments, run);
        SCOPED_TRACE("stdout:\n" + result.output + "stderr:\n" + result.errorOutput);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(Has(c.exitCode == 0 ? result.output : result.errorOutput, c.output));
        EXPECT_EQ(fs::exists(run / "demo.mp4"), !c.check && c.exitCode == 0) << "a film only when made";
        if (!c.check && c.exitCode == 0) {
            EXPECT_EQ(ProbeFilm(run / "demo.mp4").pictures, 4);
        }
    }
}

// A folder named like one of cd's options, or found through CDPATH, is the
// folder given: never $HOME, $OLDPWD or a namesake elsewhere.
TEST_F(Scripts, EncodeVideoTakesAFolderNamedLikeAnOptionAsItsName) {
    const fs::path decoy = root / "decoy";
    fs::create_directories(decoy / "capture");
    for (const fs::path& folder : {decoy, decoy / "capture"}) {
        for (int n = 0; n < 5; ++n) {
            WriteFile(folder / ("videodump-0000000" + std::to_string(n) + ".jpeg"), "frame");
        }
    }
    const std::vector<std::string> environment = {"HOME=" + decoy.string(), "OLDPWD=" + decoy.string(),
                                                  "CDPATH=" + decoy.string()};
    for (const char* name : {"-P", "-L", "--", "-", "capture"}) {
        SCOPED_TRACE(name);
        const fs::path folder = root / name;
        fs::create_directory(folder);
        WriteFile(folder / "videodump-00000000.jpeg", "frame");
        WriteFile(folder / "videodump-00000001.jpeg", "frame");
        ChildProcessResult run = Script("encode-video.sh", {"--check", name}, root, environment);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_TRUE(Has(run.output,
                        "2 frames, videodump-00000000.jpeg to videodump-00000001.jpeg, make the film in " +
                            folder.string()))
            << run.output << run.errorOutput;
    }
}

// SIGTERM while ffmpeg encodes ends the script and its ffmpeg with exit code
// 143; the earlier film is left as it was and no temporary remains.
TEST_F(Scripts, EncodeVideoStoppedLeavesTheEarlierFilm) {
    SKIP_WITHOUT_FFMPEG();
    const fs::path folder = root / "capture";
    fs::create_directory(folder);
    MakeFrames(folder, 120);
    WriteFile(folder / "demo.mp4", "the earlier film");
    ChildProcessOptions options;
    options.program = "/bin/bash";
    options.arguments = {LUMO_SOURCE_DIR "/tools/encode-video.sh", folder.string()};
    options.errorPath = (root / "stderr.txt").string();
    options.environment = {"TMPDIR=" + (root / "tmp").string()};
    options.limitSeconds = 120;
    bool signalled = false;
    options.whileRunning = [&](ProcessId pid) {
        if (!signalled && HasTemporary(folder)) {
            RequestStop(pid);
            signalled = true;
        }
    };
    ChildProcessResult run = RunChildProcess(options);
    ASSERT_TRUE(signalled) << run.errorOutput;
    EXPECT_EQ(run.exitCode, 143) << run.errorOutput;
    EXPECT_EQ(ReadFile(folder / "demo.mp4"), "the earlier film");
    EXPECT_FALSE(HasTemporary(folder)) << ::testing::PrintToString(Names(folder));
    EXPECT_TRUE(Names(root / "tmp").empty());
}

// ---------------------------------------------------------------------------
// join-films.sh

// Parts of one kind join into a film of all their pictures and the music,
// also under a name that starts with "-"; no temporary is left.
TEST_F(Scripts, JoinFilmsJoinsPartsIntoAWholeFilm) {
    SKIP_WITHOUT_FFMPEG();
    MakeFilm(root / "a.mp4", "32x18", 60, 6);
    MakeFilm(root / "b.mp4", "32x18", 60, 9);
    MakeMusic(root / "demo.mp3", "1");
    for (const char* out : {"joined.mp4", "-joined.mkv"}) {
        SCOPED_TRACE(out);
        ChildProcessResult run =
            Script("join-films.sh", {"--music", "demo.mp3", out, "a.mp4", "b.mp4"}, root);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const Probe film = ProbeFilm(root / out);
        EXPECT_EQ(film.pictures, 15);
        EXPECT_GT(film.soundPackets, 0);
        EXPECT_NEAR(film.seconds, 0.25, 0.06);
        EXPECT_FALSE(HasTemporary(root));
        EXPECT_TRUE(Names(root / "tmp").empty());
    }
}

// A part whose pictures cannot follow the first part's, a file that is no
// film, and an output that is one of the parts are refused with exit code 1,
// naming the part; nothing is written and no temporary is left.
TEST_F(Scripts, JoinFilmsRefusesWhatCannotBeJoined) {
    SKIP_WITHOUT_FFMPEG();
    MakeFilm(root / "first.mp4", "32x18", 60, 4);
    MakeFilm(root / "second.mp4", "32x18", 60, 4);
    MakeFilm(root / "small.mp4", "16x10", 60, 4);
    MakeFilm(root / "slow.mp4", "32x18", 30, 4);
    MakeFilm(root / "full.mp4", "32x18", 60, 4, {"-c:v", "libx264", "-pix_fmt", "yuv444p"});
    MakeFilm(root / "other.mp4", "32x18", 60, 4, {"-c:v", "mpeg4"});
    MakeFilm(root / "still.png", "32x18", 60, 1, {});
    MakeMusic(root / "plain.mp3", "0.5");
    Make({"-i", (root / "plain.mp3").string(), "-i", (root / "still.png").string(), "-map", "0", "-map", "1",
          "-c:a", "copy", "-c:v", "png", "-disposition:v", "attached_pic", (root / "cover.mp3").string()});
    fs::create_symlink("second.mp4", root / "link.mp4");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"another size", {"out.mp4", "first.mp4", "small.mp4"}, "small.mp4 cannot follow first.mp4: "},
        {"another rate", {"out.mp4", "first.mp4", "slow.mp4"}, "slow.mp4 cannot follow first.mp4: "},
        {"another pixel format", {"out.mp4", "first.mp4", "full.mp4"}, "full.mp4 cannot follow first.mp4: "},
        {"another codec", {"out.mp4", "first.mp4", "other.mp4"}, "other.mp4 cannot follow first.mp4: "},
        {"a picture", {"out.mp4", "first.mp4", "still.png"}, "still.png is not an MP4 or Matroska film"},
        {"music with cover art",
         {"out.mkv", "cover.mp3", "first.mp4"},
         "cover.mp3 is not an MP4 or Matroska film"},
        {"the output is a part",
         {"second.mp4", "first.mp4", "second.mp4"},
         "second.mp4 is also the part second.mp4"},
        {"the output is a link to a part",
         {"link.mp4", "first.mp4", "second.mp4"},
         "link.mp4 is also the part second.mp4"},
        {"an option-like output that is a part",
         {"-x.mp4", "first.mp4", "./-x.mp4"},
         "-x.mp4 is also the part"},
    };
    WriteFile(root / "-x.mp4", ReadFile(root / "second.mp4"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = Names(root);
        const std::string second = ReadFile(root / "second.mp4");
        ChildProcessResult run = Script("join-films.sh", c.arguments, root);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Has(run.errorOutput, std::string("join-films: ") + c.message)) << run.errorOutput;
        EXPECT_EQ(Names(root), before) << "nothing written";
        EXPECT_EQ(ReadFile(root / "second.mp4"), second);
        EXPECT_TRUE(Names(root / "tmp").empty());
    }
}

// ---------------------------------------------------------------------------
// A full disk: ffmpeg 5.1 exits with 0 after "Error writing trailer"

// The film is checked before it replaces the earlier one: on a full disk the
// script exits with 1 and the earlier film is left as it was, with no
// temporary beside it.
TEST_F(Scripts, AFilmThatDoesNotFitLeavesTheEarlierOne) {
    SKIP_WITHOUT_FFMPEG();
    if (!SmallDisk::Possible()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    MakeFilm(root / "a.mp4", "64x36", 60, 60);
    MakeFilm(root / "b.mp4", "64x36", 60, 60);
    MakeMusic(root / "demo.mp3", "3");
    const std::string earlier = "the earlier film";
    for (const char* script : {"encode-video.sh", "join-films.sh"}) {
        SCOPED_TRACE(script);
        SmallDisk disk(root / "disk");
        if (!disk.mounted) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        std::vector<std::string> arguments;
        fs::path film;
        if (std::string(script) == "encode-video.sh") {
            MakeFrames(disk.path, 12);
            fs::copy_file(root / "demo.mp3", disk.path / "demo.mp3");
            film = disk.path / "demo.mp4";
            arguments = {disk.path.string()};
        } else {
            film = disk.path / "joined.mp4";
            arguments = {"--music", "demo.mp3", film.string(), "a.mp4", "b.mp4"};
        }
        WriteFile(film, earlier);
        ASSERT_TRUE(disk.Fill(4096));
        ChildProcessResult run = Script(script, arguments, root);
        EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
        EXPECT_TRUE(Has(run.errorOutput, "No space left on device")) << run.errorOutput;
        EXPECT_EQ(ReadFile(film), earlier);
        EXPECT_FALSE(HasTemporary(disk.path)) << ::testing::PrintToString(Names(disk.path));
    }
}

// ---------------------------------------------------------------------------
// run-demo.sh, with stand-ins for the installer, the build and lumo-render

class RunDemo : public Scripts {
protected:
    void SetUp() override {
        Scripts::SetUp();
        tree = root / "tree";
        fs::create_directories(tree / "tools");
        fs::create_directories(tree / "build");
        fs::copy_file(LUMO_SOURCE_DIR "/tools/run-demo.sh", tree / "tools" / "run-demo.sh");
        WriteFile(tree / "tools" / "install-deps.sh", "exit 0\n");
        WriteFile(tree / "tools" / "build.sh", "#!/bin/sh\nexit 0\n");
        // lumo-render's stand-in says which folder it renders and writes the
        // film; with STAND_IN_WAIT it waits for a go before it ends.
        WriteFile(tree / "build" / "lumo-render",
                  "#!/bin/sh\n"
                  "folder=$1\n"
                  "printf '%s\\n' \"$folder\" > \"$STAND_IN_SAYS\"\n"
                  "shift 2\n"
                  "printf 'film of %s' \"$folder\" > \"$1\"\n"
                  "if [ -n \"${STAND_IN_WAIT:-}\" ]; then\n"
                  "  : > \"$STAND_IN_WAIT.rendering\"\n"
                  "  while [ ! -e \"$STAND_IN_WAIT.go\" ]; do sleep 0.05; done\n"
                  "fi\n");
        fs::permissions(tree / "tools" / "build.sh", fs::perms::owner_all);
        fs::permissions(tree / "build" / "lumo-render", fs::perms::owner_all);
        // Another production's film, which no run of this one may touch.
        fs::create_directories(tree / "out" / "other");
        WriteFile(tree / "out" / "other" / "demo.mp4", "other film");
    }

    ChildProcessResult RunDemoScript(const std::vector<std::string>& arguments,
                                     std::vector<std::string> environment = {},
                                     const std::function<void(ProcessId)>& whileRunning = nullptr) {
        ChildProcessOptions options;
        options.program = "/bin/bash";
        options.arguments = {(tree / "tools" / "run-demo.sh").string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.folder = root.string();
        options.errorPath = (root / ("stderr-" + std::to_string(++runs) + ".txt")).string();
        environment.push_back("DISPLAY=");
        environment.push_back("STAND_IN_SAYS=" + Says().string());
        options.environment = environment;
        options.whileRunning = whileRunning;
        options.limitSeconds = 60;
        return RunChildProcess(options);
    }

    fs::path Says() const { return root / "says.txt"; }

    fs::path tree;
    int runs = 0;
};

// A folder named like an option of cd is rendered as itself, into out/ under
// its own name; "/" has no name and is refused; nothing else in out/ goes.
TEST_F(RunDemo, RendersTheFolderGivenAndRemovesNothing) {
    const std::vector<std::string> environment = {"HOME=" + tree.string(), "OLDPWD=" + tree.string()};
    for (const char* name : {"-P", "-L", "--", "-"}) {
        SCOPED_TRACE(name);
        fs::create_directory(root / name);
        fs::remove(Says());
        ChildProcessResult run = RunDemoScript({name}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(ReadFile(Says()), (root / name).string() + "\n");
        EXPECT_EQ(ReadFile(tree / "out" / name / "demo.mp4"), "film of " + (root / name).string());
    }
    fs::remove(Says());
    ChildProcessResult slash = RunDemoScript({"/"}, environment);
    EXPECT_EQ(slash.exitCode, 1);
    EXPECT_TRUE(Has(slash.errorOutput, "run-demo: / is not a production folder")) << slash.errorOutput;
    EXPECT_FALSE(fs::exists(Says())) << "nothing rendered";
    EXPECT_EQ(ReadFile(tree / "out" / "other" / "demo.mp4"), "other film");
    EXPECT_EQ(ReadFile(tree / "out" / "-P" / "demo.mp4"), "film of " + (root / "-P").string());
}

// A second run for the folder while the first renders is refused and
// touches none of the first run's files.
TEST_F(RunDemo, ASecondRunWhileOneRendersIsRefused) {
    fs::create_directory(root / "prod");
    const std::string wait = (root / "wait").string();
    ChildProcessResult second;
    bool ran = false;
    ChildProcessResult first = RunDemoScript({"prod"}, {"STAND_IN_WAIT=" + wait}, [&](ProcessId) {
        if (!ran && fs::exists(wait + ".rendering")) {
            ran = true;
            second = RunDemoScript({"prod"});
            WriteFile(wait + ".go", "");
        }
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(first.exitCode, 0) << first.errorOutput;
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(Has(second.errorOutput, "another run is rendering")) << second.errorOutput;
    EXPECT_EQ(ReadFile(tree / "out" / "prod" / "demo.mp4"), "film of " + (root / "prod").string());
}

} // namespace
} // namespace scripts_test

#undef SKIP_WITHOUT_FFMPEG
