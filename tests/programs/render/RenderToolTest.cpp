// lumo-render run as authors run it, on a small production of the test's own.

#include "render/ImageDecoder.h"

#include "support/ChildProcess.h"
#include "support/RampProduction.h"
#include "support/SilentMp3.h"
#include "support/SystemFiles.h"
#include "system/Interruption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadRenderedFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// 1.45 beats at 600 BPM (a tenth of a second each): 9 frames at 60 fps, 5
// at 30, 4 at 24. The red ramps from 0 to 1 over the first beat.
const std::string RampFilm = RampProduction("600", "1.0", "1.45");

constexpr const char* EmptyLoading =
    R"({"nodes": [{"node": "Properties", "id": 2}, {"node": "Movie", "id": 3},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeFolder("lumo-render-run");
        logs = MakeFolder("lumo-render-log");
        ASSERT_FALSE(folder.empty());
        ASSERT_FALSE(logs.empty());
        fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", folder / "engine", fs::copy_options::recursive);
        std::ofstream(folder / "demo.lumo") << RampFilm;
        std::ofstream(folder / "loading.lumo") << EmptyLoading;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(logs, ignored);
    }

    static fs::path MakeFolder(const char* prefix) { return MakeTemporaryFolder(prefix); }

    // A program run in the production's folder; standard error is kept.
    ChildProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::function<void(ProcessId)>& whileRunning = {}) const {
        std::vector<std::string> environment;
        if (!std::getenv("LSAN_OPTIONS")) {
            // Leaks kept for the process's life inside X, Mesa and SDL are not ours.
            environment.push_back("LSAN_OPTIONS=suppressions=" LUMO_SOURCE_DIR
                                  "/tools/lsan.supp:print_suppressions=1");
        }
        return RunWithin(280, program, arguments, environment, whileRunning);
    }
    ChildProcessResult Render(const std::vector<std::string>& arguments,
                              const std::function<void(ProcessId)>& whileRunning = {}) const {
        return Run(LUMO_RENDER_PATH, arguments, whileRunning);
    }
    // A run that must end within limitSeconds (one that waits for ever is
    // killed then and fails its test); environment as RunChildProcess's.
    ChildProcessResult RunWithin(int limitSeconds, const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {},
                                 const std::function<void(ProcessId)>& whileRunning = {}) const {
        ChildProcessOptions options;
        options.program = program;
        options.arguments = arguments;
        options.folder = folder.string();
        options.outputPath = (logs / "stdout.txt").string();
        options.errorPath = (logs / "stderr.txt").string();
        options.environment = environment;
        options.environment.push_back("SDL_AUDIODRIVER=dummy");
        options.whileRunning = whileRunning;
        options.limitSeconds = limitSeconds;
        return RunChildProcess(options);
    }

    // The files of a folder below the production's whose names start with prefix.
    std::vector<std::string> Files(const fs::path& where, const std::string& prefix) const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(where)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The temporaries lumo-render leaves in the production's folder (a
    // whole output has none).
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        for (const std::string& name : Files(folder, "")) {
            if (name.ends_with(".part")) {
                names.push_back(name);
            }
        }
        return names;
    }

    std::optional<DecodedImage> Image(const fs::path& path) const {
        return DecodeImage(ReadRenderedFile(path), path.string());
    }

    fs::path folder;
    fs::path logs;
};

// Blue, green, red, alpha of pixel (x, y), y from the top row.
const uint8_t* RenderedPixel(const DecodedImage& image, uint32_t x, uint32_t y) {
    return image.bgra.get() + (static_cast<size_t>(y) * image.width + x) * 4;
}

} // namespace

// Frame n shows beat n x BPM / (60 x fps), numbered in the whole film, up to
// the last frame not past the movie's length; each PNG holds the exact
// colours drawn.
TEST_F(RenderTool, WritesEveryFrameOfTheBeatRuleAt24_30And60Fps) {
    struct Case {
        int fps;
        int frames;
    };
    for (Case c : {Case{24, 4}, Case{30, 5}, Case{60, 9}}) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps");
        const fs::path out = folder / ("fps" + std::to_string(c.fps));
        fs::create_directory(out);
        ChildProcessResult run = Render({"--size", "16x10", "--fps", std::to_string(c.fps), "--out",
                                         out.filename().string() + "/f-%03d.png"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        std::vector<std::string> files = Files(out, "f-");
        ASSERT_EQ(files.size(), static_cast<size_t>(c.frames));
        for (int n = 0; n < c.frames; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "f-%03d.png", n);
            ASSERT_EQ(files[n], name);
            std::optional<DecodedImage> image = Image(out / name);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width, 16u);
            ASSERT_EQ(image->height, 10u);
            const float beat = static_cast<float>(n) * 10.0f / static_cast<float>(c.fps);
            const float ramp = beat < 1.0f ? beat : 1.0f;
            EXPECT_NEAR(RenderedPixel(*image, 3, 1)[2], ramp * 255.0f, 1.01f) << name;
            EXPECT_EQ(RenderedPixel(*image, 3, 1)[0], 0) << name;
            EXPECT_EQ(RenderedPixel(*image, 3, 8)[0], 255) << name;
            EXPECT_EQ(RenderedPixel(*image, 3, 8)[2], 0) << name;
        }
        EXPECT_NE(
            ReadRenderedFile(logs / "stdout.txt").find("Captured " + std::to_string(c.frames) + " frames"),
            std::string::npos);
    }
}

// At 1920 x 1080 and 60 fps the frames are the player's --video frames: the
// same pixels through the same JPEG encoder give the same bytes.
TEST_F(RenderTool, At1080pAnd60FpsTheFramesAreThePlayersVideoFrames) {
    ChildProcessResult player = Run(LUMO_PLAYER_PATH, {"--video"});
    ASSERT_EQ(player.exitCode, 0) << player.errorOutput;
    fs::create_directory(folder / "film");
    ChildProcessResult render = Render({"--quality", "99", "--out", "film/videodump-%08d.jpeg"});
    ASSERT_EQ(render.exitCode, 0) << render.errorOutput;
    std::vector<std::string> frames = Files(folder / "film", "videodump-");
    ASSERT_EQ(frames, Files(folder, "videodump-"));
    ASSERT_EQ(frames.size(), 9u);
    for (const std::string& frame : frames) {
        EXPECT_EQ(ReadRenderedFile(folder / "film" / frame), ReadRenderedFile(folder / frame)) << frame;
    }
}

// A range is the same frames, under the same numbers, as a whole render.
// What carries from frame to frame (a fluid's simulation, each scene's
// clock) is replayed before a range: the tutorial's ink pool, stirred from
// beat 0, shows the same frames in a range as in the whole film.
TEST_F(RenderTool, ARangeIsTheSameFramesAsTheWholeFilm) {
    struct Case {
        const char* name;     // also the folder the case's frames go to
        const char* tutorial; // the script writing the production; null for the ramp
        const char* size;
        const char* fps;     // null for the default
        const char* wholeTo; // where the whole render stops; null for the film's end
        const char* from;
        const char* to;
        std::vector<std::string> frames; // the range's
        bool moves;                      // its first and last frames differ
    };
    // The tutorial writes its own documents over the ramp's, so it comes last.
    const Case cases[] = {
        // Beats 1/3 (frame 2) to 2/3 (frame 4): 0.3 rounds up to a frame, 0.7 down.
        {"ramp", nullptr, "16x10", nullptr, nullptr, "0.3", "0.7", {"f-2.png", "f-3.png", "f-4.png"}, false},
        // 120 BPM at 10 fps: a frame every fifth of a beat. The pool moves: the
        // frames are not all one picture.
        {"fluid",
         LUMO_SOURCE_DIR "/docs/tutorial/step5.py",
         "32x18",
         "10",
         "1.2",
         "0.8",
         "1.2",
         {"f-4.png", "f-5.png", "f-6.png"},
         true},
    };
    auto check = [&](const Case& c) {
        if (c.tutorial) {
            ChildProcessResult written = Run(LUMO_PYTHON_PATH, {c.tutorial, folder.string()});
            ASSERT_EQ(written.exitCode, 0) << written.errorOutput;
        }
        const fs::path whole = folder / c.name / "whole";
        const fs::path part = folder / c.name / "part";
        fs::create_directories(whole);
        fs::create_directories(part);
        std::vector<std::string> common = {"--size", c.size};
        if (c.fps) {
            common.insert(common.end(), {"--fps", c.fps});
        }
        std::vector<std::string> wholeArguments = common;
        if (c.wholeTo) {
            wholeArguments.insert(wholeArguments.end(), {"--to", c.wholeTo});
        }
        wholeArguments.insert(wholeArguments.end(),
                              {"--out", (fs::path(c.name) / "whole/f-%d.png").string()});
        ChildProcessResult wholeRun = Render(wholeArguments);
        ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.errorOutput;
        std::vector<std::string> partArguments = common;
        partArguments.insert(partArguments.end(), {"--from", c.from, "--to", c.to, "--out",
                                                   (fs::path(c.name) / "part/f-%d.png").string()});
        ChildProcessResult partRun = Render(partArguments);
        ASSERT_EQ(partRun.exitCode, 0) << partRun.errorOutput;
        EXPECT_EQ(Files(part, "f-"), c.frames);
        for (const std::string& frame : Files(part, "f-")) {
            EXPECT_EQ(ReadRenderedFile(part / frame), ReadRenderedFile(whole / frame)) << frame;
        }
        if (c.moves) {
            EXPECT_NE(ReadRenderedFile(whole / c.frames.front()), ReadRenderedFile(whole / c.frames.back()));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// Rendered at twice the size and filtered down, the row on the split is
// half red, half blue; without supersampling it is one or the other.
TEST_F(RenderTool, SupersamplingFiltersTheLargerImageDown) {
    ASSERT_EQ(Render({"--size", "8x5", "--to", "0", "--out", "plain-%d.png"}).exitCode, 0);
    ASSERT_EQ(Render({"--size", "8x5", "--to", "0", "--supersample", "2", "--out", "fine-%d.png"}).exitCode,
              0);
    std::optional<DecodedImage> plain = Image(folder / "plain-0.png");
    std::optional<DecodedImage> fine = Image(folder / "fine-0.png");
    ASSERT_TRUE(plain && fine);
    ASSERT_EQ(fine->width, 8u);
    ASSERT_EQ(fine->height, 5u);
    // The split at 2.5 rows from the bottom: row 2 from the top.
    EXPECT_EQ(RenderedPixel(*plain, 4, 2)[0], 255);
    EXPECT_EQ(RenderedPixel(*fine, 4, 2)[0], 128);
    for (uint32_t y : {0u, 1u, 3u, 4u}) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(RenderedPixel(*plain, 0, y)), 32),
                  std::string(reinterpret_cast<const char*>(RenderedPixel(*fine, 0, y)), 32))
            << "row " << y;
    }
}

// A bad command line or range: exit code 2 and a message naming it, nothing
// written. A production or output that cannot be used: exit code 1.
TEST_F(RenderTool, FailuresNameTheirCauseAndExitWith2Or1) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"--size", "0x10"}, 2, "lumo-render: --size \"0x10\" is not usable"},
        {{"--fps", "1000"}, 2, "lumo-render: --fps \"1000\" is not usable"},
        {{"--frobnicate"}, 2, "lumo-render: unknown option \"--frobnicate\""},
        {{"--size", "8x5", "--from", "2", "--out", "f-%d.png"},
         2,
         "--from 2 is past the film's end at beat 1.45: nothing is rendered"},
        {{"--size", "8x5", "--from", "0.41", "--to", "0.49", "--out", "f-%d.png"},
         2,
         "No frame at 60 fps lies between --from 0.41 and --to 0.49: nothing is rendered"},
        {{"--size", "8x5", "--out", "missing/f-%d.png"}, 1, "no such folder; nothing is rendered"},
        {{"--size", "8x5", "no-such-folder", "--out", "f-%d.png"},
         1,
         "Cannot enter the production folder no-such-folder: nothing is rendered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcessResult run = Render(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
        EXPECT_TRUE(Files(folder, "f-").empty());
        EXPECT_FALSE(fs::exists(folder / "demo.mp4"));
    }
    // The player's refusals: each document is needed, though the loading
    // screen is never shown.
    for (const char* document : {"loading.lumo", "demo.lumo"}) {
        fs::rename(folder / document, folder / "away.lumo");
        ChildProcessResult run = Render({"--size", "8x5", "--out", "f-%d.png"});
        fs::rename(folder / "away.lumo", folder / document);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errorOutput.find(std::string("The demo cannot start without ") + document),
                  std::string::npos)
            << run.errorOutput;
        EXPECT_TRUE(Files(folder, "f-").empty());
    }

    // --help renders nothing and says how to call it.
    ChildProcessResult help = Render({"--size", "8x5", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    const std::string text = ReadRenderedFile(logs / "stdout.txt");
    EXPECT_TRUE(text.starts_with("usage: lumo-render [folder]")) << text;
    EXPECT_NE(text.find("--supersample K"), std::string::npos) << text;
    EXPECT_NE(text.find("Exit codes:"), std::string::npos) << text;
}

// The first image that cannot be written (a folder holds its name) stops the
// rendering there, also when it is the film's last: exit code 1, one Error
// naming the frame, the file and the reason, every image before it whole
// and none after it.
TEST_F(RenderTool, AnImageThatCannotBeWrittenStopsTheRenderingThere) {
    for (int failing : {3, 8}) {
        SCOPED_TRACE("frame " + std::to_string(failing) + " of 0 to 8");
        const fs::path out = folder / ("out-" + std::to_string(failing));
        const std::string failingName = "f-" + std::to_string(failing) + ".png";
        fs::create_directories(out / failingName);
        ChildProcessResult run = Render({"--size", "16x10", "--out", (out / "f-%d.png").string()});
        EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("Cannot write frame " + std::to_string(failing) + " to " +
                                       (out / failingName).string() +
                                       ": Is a directory; the rendering stops"),
                  std::string::npos)
            << run.errorOutput;
        std::vector<std::string> expected;
        for (int frame = 0; frame <= failing; ++frame) {
            expected.push_back("f-" + std::to_string(frame) + ".png"); // the last is the folder
        }
        EXPECT_EQ(Files(out, "f-"), expected);
        for (int frame = 0; frame < failing; ++frame) {
            EXPECT_TRUE(Image(out / expected[static_cast<size_t>(frame)]))
                << expected[static_cast<size_t>(frame)];
        }
    }
}

// SIGTERM ends the rendering after the frame being drawn: the images written
// are whole, none is left half-written, and the exit code tells the signal.
TEST_F(RenderTool, ATerminationSignalEndsTheRenderingAfterAWholeFrame) {
    // 14.5 s of film at 240 fps: 3481 frames (both ends included), far more
    // than are drawn before the signal arrives, so a run that ignored it
    // would write them all.
    std::ofstream(folder / "demo.lumo", std::ios::trunc) << RampProduction("60", "1.0", "14.5");
    bool signalled = false;
    ChildProcessResult run =
        Render({"--size", "16x10", "--fps", "240", "--out", "f-%05d.png"}, [&](ProcessId pid) {
            if (!signalled && fs::exists(folder / "f-00002.png")) {
                RequestStop(pid);
                signalled = true;
            }
        });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.exitCode, 128 + TerminateSignal) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("The rendering was interrupted by SIGTERM: "), std::string::npos)
        << run.errorOutput;
    std::vector<std::string> files = Files(folder, "f-");
    ASSERT_GE(files.size(), 3u);
    EXPECT_LT(files.size(), 3481u) << "the run stopped before the film's end";
    EXPECT_NE(run.errorOutput.find(" of 3481 frames are written"), std::string::npos)
        << run.errorOutput;
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f-%05zu.png", i);
        ASSERT_EQ(files[i], name) << "the frames written are the first ones, each under its own name";
        EXPECT_TRUE(Image(folder / name)) << name;
    }
}

// The film is H.264 yuv420p at the size and rate with the music as AAC,
// cut to the film's length; a name in any case of .mp4 or .mkv.
TEST_F(RenderTool, AFilmIsH264WithTheMusicAsAac) {
    const std::string ffprobe = LUMO_FFPROBE_PATH;
    if (ffprobe.empty() || !fs::exists(ffprobe.c_str())) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    // 40 frames of silence at 44.1 kHz: 1.04 s of music, ten times the film.
    SilentMp3Run music;
    std::ofstream(folder / "demo.mp3", std::ios::binary) << SilentMp3(music);
    ChildProcessResult run = Render({"--size", "32x18", "--fps", "30"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    ASSERT_TRUE(fs::exists(folder / "demo.mp4"));
    EXPECT_TRUE(Temporaries().empty());
    ChildProcessResult probe =
        Run(ffprobe, {"-v", "error", "-count_frames", "-show_entries",
                      "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames", "-of",
                      "default=noprint_wrappers=1", "demo.mp4"});
    ASSERT_EQ(probe.exitCode, 0) << probe.errorOutput;
    const std::string streams = ReadRenderedFile(logs / "stdout.txt");
    for (const char* line :
         {"codec_name=h264", "codec_type=video", "width=32", "height=18", "pix_fmt=yuv420p",
          "r_frame_rate=30/1", "nb_read_frames=5", "codec_name=aac", "codec_type=audio"}) {
        EXPECT_NE(streams.find(line), std::string::npos) << line << " in\n" << streams;
    }
}

// Without ffmpeg, or with a folder that takes no film, nothing is rendered
// and no file of the film's name is left.
TEST_F(RenderTool, AFilmWithoutFfmpegOrFolderIsRefusedWithExitCode1) {
    ChildProcessResult missing = Render({"--size", "8x6", "--out", "nowhere/film.mkv"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errorOutput.find("nowhere/film.mkv: no such folder; nothing is rendered"),
              std::string::npos)
        << missing.errorOutput;

    ChildProcessOptions options;
    options.program = LUMO_RENDER_PATH;
    options.arguments = {"--size", "8x6"};
    options.folder = folder.string();
    options.errorPath = (logs / "stderr.txt").string();
    options.environment = {"PATH=" + (folder / "engine").string()};
    ChildProcessResult run = RunChildProcess(options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errorOutput.find("ffmpeg is not on PATH"), std::string::npos) << run.errorOutput;
    EXPECT_FALSE(fs::exists(folder / "demo.mp4"));
    EXPECT_TRUE(Temporaries().empty());

    // A folder of the film's name is refused before anything is drawn.
    fs::create_directory(folder / "taken.mp4");
    ChildProcessResult taken = Render({"--size", "8x6", "--out", "taken.mp4"});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.errorOutput.find("taken.mp4: it is a folder; nothing is rendered"), std::string::npos)
        << taken.errorOutput;
    EXPECT_EQ(taken.errorOutput.find("OpenGL version"), std::string::npos) << "nothing is started";
    EXPECT_TRUE(fs::is_directory(folder / "taken.mp4"));
}

// SIGTERM ends a film after the current frame: the film is finished with the
// frames rendered, and ffmpeg reads it.
TEST_F(RenderTool, ATerminationSignalLeavesAPlayableFilmOfTheFramesRendered) {
    const std::string ffprobe = LUMO_FFPROBE_PATH;
    if (ffprobe.empty() || !fs::exists(ffprobe.c_str())) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    // 3481 frames at 240 fps: the signal comes long before the film's end.
    std::ofstream(folder / "demo.lumo", std::ios::trunc) << RampProduction("60", "1.0", "14.5");
    bool signalled = false;
    ChildProcessResult run = Render({"--size", "16x10", "--fps", "240"}, [&](ProcessId pid) {
        // The encoder has taken frames once its file has bytes.
        for (const std::string& part : Temporaries()) {
            std::error_code error;
            if (!signalled && part.starts_with("demo.mp4.") && fs::file_size(folder / part, error) > 0 &&
                !error) {
                RequestStop(pid);
                signalled = true;
            }
        }
    });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.exitCode, 128 + TerminateSignal) << run.errorOutput;
    EXPECT_TRUE(Temporaries().empty());
    ChildProcessResult probe =
        Run(ffprobe, {"-v", "error", "-count_frames", "-show_entries", "stream=codec_type,nb_read_frames",
                      "-of", "default=noprint_wrappers=1", "demo.mp4"});
    ASSERT_EQ(probe.exitCode, 0) << probe.errorOutput;
    const std::string streams = ReadRenderedFile(logs / "stdout.txt");
    const size_t at = streams.find("nb_read_frames=");
    ASSERT_NE(at, std::string::npos) << streams;
    const long frames = std::strtol(streams.c_str() + at + 15, nullptr, 10);
    EXPECT_GT(frames, 0) << streams;
    EXPECT_LT(frames, 3481) << "the film ends where the signal stopped the run: " << streams;
    EXPECT_NE(run.errorOutput.find(" of 3481 frames are written"), std::string::npos) << run.errorOutput;
}

namespace {

// ffmpeg beside the ffprobe CMake found; empty without one.
std::string FfmpegBesideFfprobe() {
    const std::string ffprobe = LUMO_FFPROBE_PATH;
    if (ffprobe.empty() || !fs::exists(ffprobe.c_str())) {
        return "";
    }
    const std::string ffmpeg = (fs::path(ffprobe).parent_path() / "ffmpeg").string();
    return fs::exists(ffmpeg.c_str()) ? ffmpeg : "";
}

// The root mean square of 16-bit mono samples from second from to second to.
double LoudnessBetween(const std::string& samples, int rate, double from, double to) {
    const size_t count = samples.size() / 2;
    const size_t first = static_cast<size_t>(from * rate);
    const size_t last = std::min(count, static_cast<size_t>(to * rate));
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, samples.data() + i * 2, 2);
        sum += static_cast<double>(sample) * sample;
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

} // namespace

// A range's film starts its music where the range starts: music silent for
// its first second, then a tone, under a film of 1.45 s; the range from 0.5 s
// hears the tone from its own 0.5 s on.
TEST_F(RenderTool, ARangesFilmHearsTheMusicFromTheRangesStart) {
    const std::string ffmpeg = FfmpegBesideFfprobe();
    if (ffmpeg.empty()) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    ChildProcessResult music = Run(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                            "-af", "volume=enable='lt(t,1)':volume=0", "-c:a", "libmp3lame",
                                            "file:demo.mp3"});
    ASSERT_EQ(music.exitCode, 0) << music.errorOutput;
    // 60 BPM: a beat is a second.
    std::ofstream(folder / "demo.lumo", std::ios::trunc) << RampProduction("60", "1.0", "1.45");
    struct Case {
        std::vector<std::string> range;
        double toneStarts; // in the film's own seconds
    };
    for (const Case& c : {Case{{}, 1.0}, Case{{"--from", "0.5", "--to", "1.4"}, 0.5}}) {
        SCOPED_TRACE(c.range.empty() ? "whole film" : "range from 0.5 s");
        std::vector<std::string> arguments = {"--size", "16x10", "--fps", "10", "--out", "film.mp4"};
        arguments.insert(arguments.end(), c.range.begin(), c.range.end());
        ChildProcessResult run = Render(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        ChildProcessResult decode = Run(ffmpeg, {"-v", "error", "-y", "-i", "file:film.mp4", "-map", "0:a", "-ac",
                                                 "1", "-ar", "8000", "-f", "s16le", "file:sound.raw"});
        ASSERT_EQ(decode.exitCode, 0) << decode.errorOutput;
        const std::string samples = ReadRenderedFile(folder / "sound.raw");
        EXPECT_LT(LoudnessBetween(samples, 8000, c.toneStarts - 0.45, c.toneStarts - 0.1), 100.0);
        EXPECT_GT(LoudnessBetween(samples, 8000, c.toneStarts + 0.1, c.toneStarts + 0.4), 1000.0);
    }
}

// An encoder that stops taking frames, or refuses the film at its end: exit
// code 1, a message saying which, and no file under the film's name or
// its temporary one.
TEST_F(RenderTool, AFilmTheEncoderRefusesLeavesNoFile) {
    const fs::path bin = folder / "stand-in";
    fs::create_directory(bin);
    {
        std::ofstream script(bin / "ffmpeg");
        script << "#!/bin/sh\n"
                  "for last; do :; done\n"
                  "printf 'half a film' > \"${last#file:}\"\n"
                  "if [ \"$STAND_IN_TAKES\" = some ]; then head -c 1000 > /dev/null; else cat > /dev/null; fi\n"
                  "echo 'stand-in ffmpeg: refused' >&2\n"
                  "exit 1\n";
    }
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    struct Case {
        const char* takes;
        const char* size;
        const char* message;
    };
    // A 320 x 180 frame is more than the pipe holds: the first write meets
    // the closed pipe.
    for (const Case& c : {Case{"some", "320x180", "ffmpeg stopped taking frames at frame "},
                          Case{"all", "16x10", "ffmpeg refused it"}}) {
        SCOPED_TRACE(c.takes);
        ChildProcessOptions options;
        options.program = LUMO_RENDER_PATH;
        options.arguments = {"--size", c.size};
        options.folder = folder.string();
        options.errorPath = (logs / "stderr.txt").string();
        const char* path = std::getenv("PATH");
        options.environment = {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                               std::string("STAND_IN_TAKES=") + c.takes};
        ChildProcessResult run = RunChildProcess(options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
        EXPECT_FALSE(fs::exists(folder / "demo.mp4"));
        EXPECT_TRUE(Temporaries().empty());
    }
}

// A film rendered as three ranges cut between frames, joined without a new
// encoding, is the whole film: nine frames at 60 fps, each in its place, and
// the music.
TEST_F(RenderTool, PartsRenderedApartJoinIntoTheWholeFilm) {
    const std::string ffmpeg = FfmpegBesideFfprobe();
    if (ffmpeg.empty()) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    SilentMp3Run music;
    std::ofstream(folder / "demo.mp3", std::ios::binary) << SilentMp3(music);
    // Frame n shows beat n / 6; the cuts lie between frames 2 and 3 and 5 and 6.
    const std::vector<std::vector<std::string>> ranges = {
        {"--to", "0.4167"}, {"--from", "0.4167", "--to", "0.9167"}, {"--from", "0.9167"}};
    std::vector<std::string> join = {LUMO_SOURCE_DIR "/tools/join-films.sh", "--music", "demo.mp3",
                                     "joined.mp4"};
    for (size_t k = 0; k < ranges.size(); ++k) {
        const std::string part = "part" + std::to_string(k) + ".mp4";
        std::vector<std::string> arguments = {"--size", "32x18", "--quality", "100", "--out", part};
        arguments.insert(arguments.end(), ranges[k].begin(), ranges[k].end());
        ChildProcessResult run = Render(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        join.push_back(part);
    }
    ChildProcessResult joined = Run("/bin/bash", join);
    ASSERT_EQ(joined.exitCode, 0) << joined.errorOutput;
    EXPECT_FALSE(fs::exists(folder / "joined.mp4.part"));

    ChildProcessResult probe =
        Run(LUMO_FFPROBE_PATH, {"-v", "error", "-count_frames", "-show_entries",
                                "stream=codec_type,r_frame_rate,nb_read_frames", "-of", "default=noprint_wrappers=1",
                                "file:joined.mp4"});
    ASSERT_EQ(probe.exitCode, 0) << probe.errorOutput;
    const std::string streams = ReadRenderedFile(logs / "stdout.txt");
    for (const char* line : {"codec_type=video", "r_frame_rate=60/1", "nb_read_frames=9", "codec_type=audio"}) {
        EXPECT_NE(streams.find(line), std::string::npos) << line << " in\n" << streams;
    }
    ChildProcessResult decode = Run(ffmpeg, {"-v", "error", "-y", "-i", "file:joined.mp4", "-map", "0:v", "-f",
                                             "rawvideo", "-pix_fmt", "rgb24", "file:frames.raw"});
    ASSERT_EQ(decode.exitCode, 0) << decode.errorOutput;
    const std::string frames = ReadRenderedFile(folder / "frames.raw");
    const size_t frameBytes = 32 * 18 * 3;
    ASSERT_EQ(frames.size(), 9 * frameBytes);
    for (size_t n = 0; n < 9; ++n) {
        // The red of the top half ramps over the first beat: beat n / 6.
        const auto red = static_cast<uint8_t>(frames[n * frameBytes + (3 * 32 + 16) * 3]);
        EXPECT_NEAR(red, std::min(1.0, static_cast<double>(n) / 6.0) * 255.0, 12.0) << "frame " << n;
        const auto blue = static_cast<uint8_t>(frames[n * frameBytes + (15 * 32 + 16) * 3 + 2]);
        EXPECT_GT(blue, 240) << "frame " << n;
    }
}

// With a log file every line goes into it and the terminal gets only the
// Warnings and Errors; a log that cannot be written stops everything.
TEST_F(RenderTool, ALogFileTakesEveryLineAndTheTerminalOnlyWhatWentWrong) {
    ChildProcessResult run = Render({"--size", "8x6", "--to", "0", "--out", "f-%d.png", "--log", "render.log"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string log = ReadRenderedFile(folder / "render.log");
    EXPECT_NE(log.find("OpenGL version"), std::string::npos) << log;
    EXPECT_EQ(run.errorOutput.find("OpenGL version"), std::string::npos) << run.errorOutput;

    fs::remove(folder / "loading.lumo");
    ChildProcessResult refused = Render({"--size", "8x6", "--out", "f-%d.png", "--log", "render.log"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errorOutput.find("The demo cannot start without loading.lumo"), std::string::npos)
        << refused.errorOutput;
    EXPECT_NE(ReadRenderedFile(folder / "render.log").find("The demo cannot start without loading.lumo"),
              std::string::npos);

    ChildProcessResult nowhere = Render({"--size", "8x6", "--out", "f-%d.png", "--log", "missing/render.log"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_NE(nowhere.errorOutput.find("lumo-render: cannot write the log missing/render.log: "),
              std::string::npos)
        << nowhere.errorOutput;
}

// A signal while the frames before a range are replayed ends the run there:
// no film is made, and the exit code tells the signal.
TEST_F(RenderTool, ASignalDuringTheReplayEndsTheRunWithNothingWritten) {
    if (FfmpegBesideFfprobe().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    std::ofstream(folder / "demo.lumo", std::ios::trunc) << RampProduction("1", "1.0", "1.45");
    bool signalled = false;
    // 87 s of film at 240 fps: 20881 frames, the range the last 1201 of them.
    ChildProcessResult run =
        Render({"--size", "16x10", "--fps", "240", "--from", "1.4", "--out", "film.mp4", "--log", "render.log"},
               [&](ProcessId pid) {
                   if (!signalled &&
                       ReadRenderedFile(folder / "render.log").find("come before the range") != std::string::npos) {
                       RequestStop(pid);
                       signalled = true;
                   }
               });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.exitCode, 128 + TerminateSignal) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("The rendering was interrupted by SIGTERM: 0 of "),
              std::string::npos)
        << run.errorOutput;
    EXPECT_FALSE(fs::exists(folder / "film.mp4"));
    EXPECT_TRUE(Temporaries().empty());
}

namespace {

// The number after "key=" in ffprobe's output; -1 without one.
double ProbedNumber(const std::string& output, const std::string& key) {
    const size_t at = output.find(key + "=");
    return at == std::string::npos ? -1.0 : std::strtod(output.c_str() + at + key.size() + 1, nullptr);
}

} // namespace

// A film whose trailer cannot be written (the disk fills, here a file size
// limit) is refused though ffmpeg exits with 0: exit code 1, a message naming
// the film and the reason, no temporary, and the film there before is kept.
TEST_F(RenderTool, AFilmCutShortByAFullDiskIsRefusedAndTheOldFilmIsKept) {
    if (FfmpegBesideFfprobe().empty() || !fs::exists("/usr/bin/prlimit")) {
        GTEST_SKIP() << "ffmpeg or prlimit (util-linux) is not installed";
    }
    for (const char* name : {"film.mp4", "film.mkv"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> arguments = {"--size", "16x10", "--out", name};
        ChildProcessResult whole = Render(arguments);
        ASSERT_EQ(whole.exitCode, 0) << whole.errorOutput;
        const std::string good = ReadRenderedFile(folder / name);
        // The same film again, with room for all but its last bytes: the
        // index at its end (MP4) or its cues (MKV).
        // The limit holds for standard error's file too: only the Errors go
        // there.
        std::vector<std::string> limited = {"--fsize=" + std::to_string(good.size() - 120), "--",
                                            LUMO_RENDER_PATH, "--log", "/dev/null"};
        limited.insert(limited.end(), arguments.begin(), arguments.end());
        ChildProcessResult cut = RunWithin(120, "/usr/bin/prlimit", limited);
        EXPECT_EQ(cut.exitCode, 1) << cut.errorOutput;
        EXPECT_NE(
            cut.errorOutput.find(std::string("Cannot make the film ") + (folder / name).string() + ": "),
            std::string::npos)
            << cut.errorOutput;
        EXPECT_NE(cut.errorOutput.find("File too large"), std::string::npos) << cut.errorOutput;
        EXPECT_EQ(ReadRenderedFile(folder / name), good) << "the whole film is kept";
        EXPECT_TRUE(Temporaries().empty());
    }
}

// Two runs writing one film at the same time never touch each other's
// files: both end with 0 and the film of that name is whole.
TEST_F(RenderTool, TwoRunsWritingOneFilmBothLeaveAWholeFilm) {
    const std::string ffprobe = LUMO_FFPROBE_PATH;
    if (FfmpegBesideFfprobe().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    std::ofstream(folder / "demo.lumo", std::ios::trunc) << RampProduction("60", "1.0", "1.45");
    ChildProcessResult second;
    bool started = false;
    // 349 frames: the second run, of 25 frames, starts while the first one
    // writes its film.
    ChildProcessResult first = Render({"--size", "16x10", "--fps", "240"}, [&](ProcessId) {
        if (!started && !Temporaries().empty()) {
            started = true;
            ChildProcessOptions options;
            options.program = LUMO_RENDER_PATH;
            options.arguments = {"--size", "16x10", "--fps", "240", "--to", "0.1"};
            options.folder = folder.string();
            options.errorPath = (logs / "second.txt").string();
            second = RunChildProcess(options);
        }
    });
    ASSERT_TRUE(started);
    EXPECT_EQ(second.exitCode, 0) << second.errorOutput;
    EXPECT_EQ(first.exitCode, 0) << first.errorOutput;
    EXPECT_TRUE(Temporaries().empty());
    ChildProcessResult probe =
        Run(ffprobe, {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
                      "default=noprint_wrappers=1", "file:demo.mp4"});
    ASSERT_EQ(probe.exitCode, 0) << probe.errorOutput;
    // The last to finish wins with its whole film: usually the first run's,
    // but on a loaded machine the short run can end last.
    const double packets = ProbedNumber(ReadRenderedFile(logs / "stdout.txt"), "nb_read_packets");
    EXPECT_TRUE(packets == 349.0 || packets == 25.0) << packets << " pictures";
}

// Whatever is planted under the name the temporary had before runs got
// names of their own (a symbolic or hard link to the production, a named
// pipe) is never opened: the production is intact, nothing waits, and the
// output is made.
TEST_F(RenderTool, WhatIsPlantedBesideTheOutputIsNeverOpened) {
    const std::string demo = ReadRenderedFile(folder / "demo.lumo");
    struct Plant {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Plant plants[] = {
        {"a symbolic link to demo.lumo",
         [&](const fs::path& at) {
             fs::create_symlink(folder / "demo.lumo", at);
         }},
        {"a hard link to demo.lumo",
         [&](const fs::path& at) {
             fs::create_hard_link(folder / "demo.lumo", at);
         }},
        {"a named pipe",
         [](const fs::path& at) {
             ASSERT_TRUE(MakeNamedPipe(at));
         }},
    };
    std::vector<std::string> outputs = {"f-%d.png"};
    if (!FfmpegBesideFfprobe().empty()) {
        outputs.push_back("film.mp4");
    }
    for (const std::string& out : outputs) {
        for (const Plant& plant : plants) {
            SCOPED_TRACE(out + ", " + plant.name);
            const std::string first = out == "film.mp4" ? out : "f-0.png";
            const fs::path planted = folder / (first + ".part");
            plant.make(planted);
            ChildProcessResult run =
                RunWithin(120, LUMO_RENDER_PATH, {"--size", "16x10", "--to", "0.2", "--out", out});
            EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
            EXPECT_EQ(ReadRenderedFile(folder / "demo.lumo"), demo);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / first)));
            EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "left as it was";
            fs::remove(planted);
            EXPECT_TRUE(Temporaries().empty());
        }
    }
}

// A log that is one of the run's files is refused before anything is
// written, whatever name leads to the file; a log that cannot be written is
// a failed run.
TEST_F(RenderTool, ALogNeverOverwritesTheRunsFiles) {
    fs::create_hard_link(folder / "demo.lumo", folder / "hard.log");
    fs::create_symlink(folder / "demo.lumo", folder / "link.log");
    std::ofstream(folder / "other.txt") << "someone's notes";
    fs::create_symlink(folder / "other.txt", folder / "elsewhere.log");
    std::ofstream(folder / "demo.mp3") << "not really music";
    std::string stub;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "engine")) {
        if (stub.empty() && entry.is_regular_file()) {
            stub = fs::relative(entry.path(), folder).string();
        }
    }
    ASSERT_FALSE(stub.empty());
    struct Case {
        std::string log;
        std::string input; // the file that must stay as it was
        const char* message;
    };
    const Case cases[] = {
        {"demo.lumo", "demo.lumo", "is the file ./demo.lumo of this run"},
        {"./loading.lumo", "loading.lumo", "is the file ./loading.lumo of this run"},
        {"demo.mp3", "demo.mp3", "is the file ./demo.mp3 of this run"},
        {"hard.log", "demo.lumo", "is the file ./demo.lumo of this run"},
        {"link.log", "demo.lumo", "is the file ./demo.lumo of this run"},
        {"elsewhere.log", "other.txt", "cannot write the log elsewhere.log: it is a symbolic link"},
        {"film.mp4", "", "is the file film.mp4 of this run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const std::string before = c.input.empty() ? "" : ReadRenderedFile(folder / c.input);
        ChildProcessResult run = Render({"--size", "8x6", "--out", "film.mp4", "--log", c.log});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errorOutput.find("lumo-render: "), std::string::npos) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
        if (!c.input.empty()) {
            EXPECT_EQ(ReadRenderedFile(folder / c.input), before);
        }
        EXPECT_FALSE(fs::exists(folder / "film.mp4"));
    }
    // A stub, found below engine/ by its file.
    fs::create_hard_link(folder / stub, folder / "stub.log");
    const std::string stubText = ReadRenderedFile(folder / stub);
    ChildProcessResult run = Render({"--size", "8x6", "--out", "f-%d.png", "--log", "stub.log"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errorOutput.find("is the file ./" + stub + " of this run"), std::string::npos)
        << run.errorOutput;
    EXPECT_EQ(ReadRenderedFile(folder / stub), stubText);

    ChildProcessResult full =
        Render({"--size", "8x6", "--to", "0", "--out", "f-%d.png", "--log", "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.errorOutput.find("lumo-render: cannot write the log /dev/full: No space left on device"),
              std::string::npos)
        << full.errorOutput;
}

// Music that is not a regular file is refused with the player's message and
// the film is silent: nothing waits on a pipe or reads a device for ever.
TEST_F(RenderTool, MusicThatIsNotARegularFileMakesASilentFilm) {
    const std::string ffprobe = LUMO_FFPROBE_PATH;
    if (FfmpegBesideFfprobe().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a named pipe", [&] { ASSERT_TRUE(MakeNamedPipe(folder / "demo.mp3")); }, "a named pipe"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", folder / "demo.mp3"); }, "a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ChildProcessResult run = RunWithin(120, LUMO_RENDER_PATH, {"--size", "16x10", "--to", "0.2"});
        fs::remove(folder / "demo.mp3");
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(std::string("Music file demo.mp3 is ") + c.kind +
                                       ", not a regular file: the music is silent"),
                  std::string::npos)
            << run.errorOutput;
        ChildProcessResult probe = Run(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                                 "default=noprint_wrappers=1", "file:demo.mp4"});
        ASSERT_EQ(probe.exitCode, 0) << probe.errorOutput;
        EXPECT_EQ(ReadRenderedFile(logs / "stdout.txt"), "codec_type=video\n");
    }
}

// An encoder that stops taking frames does not hold up a stop request: the
// run ends with 143 within the grace period, leaving no temporary and no
// encoder behind.
TEST_F(RenderTool, AStopRequestEndsARunWhoseEncoderStoppedReading) {
    if (FfmpegBesideFfprobe().empty()) {
        GTEST_SKIP() << "ffmpeg is not installed (bash tools/install-deps.sh ffmpeg)";
    }
    const fs::path bin = folder / "stand-in";
    fs::create_directory(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > encoder.pid\nexec sleep 600\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    bool signalled = false;
    // A 320 x 180 frame is more than the pipe holds: the first write blocks.
    ChildProcessResult run =
        RunWithin(30, LUMO_RENDER_PATH, {"--size", "320x180"},
                  {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")}, [&](ProcessId pid) {
                      if (!signalled && fs::exists(folder / "encoder.pid")) {
                          // Time to fill the pipe; a signal before that ends the run as well.
                          std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          RequestStop(pid);
                          signalled = true;
                      }
                  });
    ASSERT_TRUE(signalled);
    EXPECT_TRUE(run.finished) << "still running 30 s on";
    EXPECT_EQ(run.exitCode, 128 + TerminateSignal) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("lumo-render: still busy 5 s after the stop request: ended now"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_TRUE(Temporaries().empty());
    const ProcessId encoder = std::stol(ReadRenderedFile(folder / "encoder.pid"));
    EXPECT_FALSE(ProcessRuns(encoder)) << "the encoder is ended too";
    if (ProcessRuns(encoder)) {
        KillProcess(encoder);
    }
}

// A frame that costs minutes (65 536 full-screen quads at 1080p on a
// processor) does not hold up a stop request either: the video capture ends
// with its exit code 1 within the grace period, with no frame half-written.
TEST_F(RenderTool, AStopRequestEndsAVideoCaptureWhateverAFrameCosts) {
    std::string heavy = RampProduction("60", "1.0", "1.45");
    const std::string drawable = R"("Material": {"connect": 6}})";
    ASSERT_NE(heavy.find(drawable), std::string::npos);
    heavy.replace(heavy.find(drawable), drawable.size(),
                  R"("Material": {"connect": 6}, "Instances": {"default": 65536}})");
    std::ofstream(folder / "demo.lumo", std::ios::trunc) << heavy;
    bool signalled = false;
    ChildProcessResult run = RunWithin(30, LUMO_PLAYER_PATH, {"--video"}, {}, [&](ProcessId pid) {
        // The demo is loaded: its first frame is being drawn.
        if (!signalled &&
            ReadRenderedFile(logs / "stderr.txt").find("Reading file done: demo.lumo") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            RequestStop(pid);
            signalled = true;
        }
    });
    ASSERT_TRUE(signalled);
    EXPECT_TRUE(run.finished) << "still running 30 s on";
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_TRUE(Temporaries().empty());
    for (const std::string& frame : Files(folder, "videodump-")) {
        EXPECT_TRUE(Image(folder / frame)) << frame << " is whole";
    }
}
