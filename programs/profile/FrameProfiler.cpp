/*
 * Measures what each part of a player video-mode frame costs. RunProfiler parses the options,
 * starts an engine session in video mode as the player does, sizes a capture to the render
 * targets, hands both to a Profiler, and then drains the capture and shuts the session down. The
 * Profiler works in up to three parts. First it times each frame's phases with glFinish fences,
 * keeping one FrameRecord per frame for the table and the optional CSV file. Then it times a floor
 * of empty capture frames, and with --loops it races three unfenced whole-frame loops. Each part
 * after the first runs only while RunningFlag holds.
 */
#include "programs/profile/FrameProfiler.h"

#include "capture/CaptureProgress.h"
#include "capture/VideoCapture.h"
#include "capture/VideodumpSequence.h"
#include "gfx/GLCallTimer.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "render/RenderTargets.h"
#include "session/EngineSession.h"
#include "session/FrameLoop.h"
#include "session/NumberOption.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/ProfileHook.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* Usage = "usage: lumo-profile [frames] [--write] [--loops] [--every N] [--csv FILE]";
// The largest count accepted. It has nine digits, so ParseCount's length limit never rejects a
// value that is in range.
constexpr int MaxCount = 100000000;
// Empty frames timed for the floor.
constexpr int FloorFrames = 30;
// Frames each whole-frame loop runs before the next one takes its turn.
constexpr size_t LoopBlockFrames = 20;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A whole number from 1 to MaxCount in at most nine digits (leading zeros
// count).
bool ParseCount(const std::string& text, uint32_t& value) {
    // The length is checked before parsing, so a zero-padded count such as "0000000005" (ten
    // characters) is refused even though its value is 5.
    const std::optional<int> parsed = text.size() <= 9 ? ReadWholeNumber(text, 1, MaxCount) : std::nullopt;
    if (!parsed) {
        return false;
    }
    // value is written only on success. After a failed parse, the caller's field keeps what it
    // held, which ParseProfileOptions relies on when it tries a bare argument as the frame count.
    value = static_cast<uint32_t>(*parsed);
    return true;
}

// Indexes both FrameRecord::ms and Phases. PhaseCount must stay last, since it sizes both arrays.
// The enumerator order is the CSV column order and the table row order.
enum Phase : int {
    TimeCallbackPhase,
    RenderEngine,
    PassApplyOwn,
    PassApplyAll,
    RenderGL,
    GpuWait,
    RenderTotal,
    PresentSwap,
    ReadBack,
    Encode,
    Write,
    EngineCPU,
    FrameTotal,
    PhaseCount
};

// One row label for the printed table and one CSV column header per phase.
struct PhaseInfo {
    const char* name;
    const char* column;
};

// Rows of the table and columns of the CSV file, in Phase order.
constexpr PhaseInfo Phases[PhaseCount] = {
    {"time callbacks (beat to every time node)", "time_callbacks"},
    {"render: engine CPU, node evaluation included", "render_engine"},
    {"  of it Pass::Apply, GL calls left out", "pass_apply"},
    {"  Pass::Apply with its GL calls (uniform uploads)", "pass_apply_gl"},
    {"render: inside GL calls", "render_gl"},
    {"render: waiting for the GPU (glFinish)", "gpu_wait"},
    {"render + post-processing, fenced (GPU work)", "render_total"},
    {"present into the window + swap", "present_swap"},
    {"read-back", "read_back"},
    {"JPEG encode", "encode"},
    {"file write", "write"},
    {"engine CPU: time callbacks + render engine", "engine"},
    {"whole frame", "frame"},
};

// Times Pass::Apply from its outermost Begin to the matching End, and the
// part of that spent inside GL calls.
class PassApplyTimer final : public ProfileHook {
public:
    // depth counts nested spans. Only the outermost Begin takes the start times, so for Begin,
    // Begin, End, End a single interval is measured and nothing is counted twice.
    void Begin(ProfileSpan) override {
        if (depth++ == 0) {
            start = Clock::now();
            glStart = GLCallTimer::Nanoseconds();
        }
    }
    // Only the End that returns depth to zero adds its interval. The totals therefore sum every
    // outermost span since the last Reset.
    void End(ProfileSpan) override {
        if (--depth == 0) {
            all += Clock::now() - start;
            gl += GLCallTimer::Nanoseconds() - glStart;
        }
    }
    // Clears the totals but not depth, so it is meant to be called between frames, when no span is
    // open.
    void Reset() {
        all = Clock::duration::zero();
        gl = 0;
    }
    double AllMs() const { return Milliseconds(all); }
    // GLCallTimer counts nanoseconds; dividing by 1e6 gives milliseconds.
    double GLMs() const { return static_cast<double>(gl) / 1e6; }

private:
    int depth = 0;
    Clock::time_point start;
    uint64_t glStart = 0;
    Clock::duration all = Clock::duration::zero();
    uint64_t gl = 0;
};

// One profiled frame. ms holds a time for every Phase, and glCalls holds the GL calls counted
// during the movie render.
struct FrameRecord {
    uint32_t frame = 0;
    float beat = 0.0f;
    double ms[PhaseCount] = {};
    uint64_t glCalls = 0;
};

// Reads the first field of /proc/loadavg, the one-minute load. -1 stays when the file cannot be
// opened.
double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

// The player's video capture: the videodump files and the read-back that
// feeds them, at once for 0 worker threads, else pipelined.
struct Videodump {
    // files is declared before readBack, so it is constructed before readBack is given it.
    explicit Videodump(int threads)
        : files(threads),
          readBack(files, threads == 0 ? VideoCapture::ReadBack::AtOnce : VideoCapture::ReadBack::Pipelined) {
    }
    // The files and the read-back are sized alike; this must happen before any frame is captured.
    void Allocate(int width, int height) {
        files.Allocate(width, height);
        readBack.Allocate(width, height);
    }

    VideodumpSequence files;
    VideoCapture readBack;
};

class Profiler {
public:
    // configured: the capture as the player's video mode sets it up.
    Profiler(EngineSession& session, Videodump& configured, const ProfileOptions& options)
        : session(session), configured(configured), options(options) {}

    void Run() {
        const double loadBefore = LoadAverage();
        RenderTargets& targets = session.Targets();
        // The number of frames the film lasts caps the printed range. When last is 0, the header
        // prints frame 0 instead of wrapping around to a huge number.
        const uint32_t movieFrames =
            VideoFrameCount(session.Demo().playLength, session.Demo().beatsPerSecond);
        const uint32_t last = std::min(options.frames, movieFrames);
        std::printf(
            "lumo-profile: frames 0 to %u%s of %u (a %g-beat movie at %g beats a second), %d x %d%s\n",
            last > 0 ? last - 1 : 0,
            options.every > 1 ? (", every " + std::to_string(options.every) + "th").c_str() : "", movieFrames,
            static_cast<double>(session.Demo().playLength),
            static_cast<double>(session.Demo().beatsPerSecond), static_cast<int>(targets.GetSize().x),
            static_cast<int>(targets.GetSize().y), options.write ? ", files written" : "");
        std::fflush(stdout);

        // Each part is flushed as it ends: a long run shows its results as
        // they come, also into a file.
        ProfilePhases();
        PrintPhases();
        std::fflush(stdout);
        if (RunningFlag) {
            MeasureFloor();
            std::fflush(stdout);
        }
        if (RunningFlag && options.loops) {
            RunLoops();
        }
        std::printf("\nload average (1 min): %.2f at the start, %.2f at the end\n", loadBefore,
                    LoadAverage());
    }

private:
    // Calls visit for each frame number to profile until the movie ends or
    // the window closes; stops early when visit returns false.
    template <typename Visit> void ForEachFrame(Visit visit) {
        // n is 64-bit, so n + every cannot wrap past options.frames. With frames 10 and every 3,
        // the frames visited are 0, 3, 6 and 9. A frame whose beat equals playLength is still
        // visited; only later beats stop the loop.
        for (uint64_t n = 0; n < options.frames; n += options.every) {
            const uint32_t frame = static_cast<uint32_t>(n);
            const float beat = VideoFrameBeat(frame, session.Demo().beatsPerSecond);
            if (beat > session.Demo().playLength) {
                return;
            }
            // Window events are handled before every frame, and RunningFlag is checked after, so
            // no frame is visited once the run has ended.
            session.HandleWindowEvent();
            if (!RunningFlag) {
                return;
            }
            visit(frame, beat);
        }
    }

    // Each frame alone, with a glFinish between the steps so each is charged
    // with its own GPU work; the capture is the single-threaded one.
    void ProfilePhases() {
        // A fresh single-threaded capture the size of the configured one, so the configured
        // capture is untouched when RunLoops uses it.
        Videodump capture(0);
        capture.Allocate(configured.readBack.Width(), configured.readBack.Height());
        capture.files.SetWriteFiles(options.write);
        RenderTargets& targets = session.Targets();
        PassApplyTimer passTimer;
        // The GL call timer and the Pass::Apply hook are active only for this pass. They are
        // removed again at the end, before the capture drains.
        GLCallTimer::Install();
        TheProfileHook = &passTimer;
        ForEachFrame([&](uint32_t frame, float beat) {
            FrameRecord record;
            record.frame = frame;
            record.beat = beat;
            // Waiting for the GPU before the start time keeps the previous frame's GPU work out of
            // this frame's numbers.
            TheDevice->Finish();
            // Per-frame reset, so the Pass::Apply totals belong to this frame only.
            passTimer.Reset();
            const uint64_t callsBefore = GLCallTimer::Calls();
            const Clock::time_point start = Clock::now();
            // The two steps of the frame are timed apart: the callbacks end
            // where the render begins.
            Clock::time_point rendering;
            uint64_t glBefore = 0;
            // rendering is stamped inside the render callback, so TimeCallbackPhase covers
            // everything RunFrame does before calling it.
            RunFrame(beat, [&] {
                rendering = Clock::now();
                glBefore = GLCallTimer::Nanoseconds();
                session.Demo().movie->Render(targets, beat);
            });
            const Clock::time_point submitted = Clock::now();
            // The GL time runs from the start of the render callback to RunFrame's return.
            const double renderGL = static_cast<double>(GLCallTimer::Nanoseconds() - glBefore) / 1e6;
            record.glCalls = GLCallTimer::Calls() - callsBefore;
            // Whatever the GPU still has queued after submission is charged to GpuWait.
            TheDevice->Finish();
            const Clock::time_point rendered = Clock::now();
            targets.Present();
            session.Window().SwapBuffers();
            // A fence after the swap keeps the present's GPU work out of the read-back time.
            TheDevice->Finish();
            const Clock::time_point presented = Clock::now();
            capture.readBack.CaptureFrame(targets, frame);
            const Clock::time_point end = Clock::now();

            double* ms = record.ms;
            // RenderEngine is the render's CPU time without its GL calls: 5 ms from rendering to
            // submitted with 2 ms inside GL gives 3 ms. RenderTotal equals RenderEngine + RenderGL
            // + GpuWait.
            ms[TimeCallbackPhase] = Milliseconds(rendering - start);
            ms[RenderGL] = renderGL;
            ms[RenderEngine] = Milliseconds(submitted - rendering) - renderGL;
            ms[PassApplyAll] = passTimer.AllMs();
            ms[PassApplyOwn] = passTimer.AllMs() - passTimer.GLMs();
            ms[GpuWait] = Milliseconds(rendered - submitted);
            ms[RenderTotal] = Milliseconds(rendered - rendering);
            ms[PresentSwap] = Milliseconds(presented - rendered);
            // The capture steps report their own times in seconds, scaled here to milliseconds.
            // Encode and write come from the files' last step.
            ms[ReadBack] = capture.readBack.LastReadBackSeconds() * 1000.0;
            ms[Encode] = capture.files.LastStepTimes().encode * 1000.0;
            ms[Write] = capture.files.LastStepTimes().write * 1000.0;
            // FrameTotal also includes present and capture, so it is more than the sum of the
            // engine phases.
            ms[EngineCPU] = ms[TimeCallbackPhase] + ms[RenderEngine];
            ms[FrameTotal] = Milliseconds(end - start);
            records.push_back(record);
        });
        TheProfileHook = nullptr;
        GLCallTimer::Uninstall();
        // Drains the capture after the hooks are gone, so the pass's own capture work is finished
        // before the next part.
        capture.readBack.Finish();
        WriteCsv();
    }

    // Without --csv nothing is written. A file that cannot be opened or closed is logged, and the
    // run goes on.
    void WriteCsv() {
        if (options.csvPath.empty()) {
            return;
        }
        std::FILE* file = System::OpenStream(options.csvPath, "w");
        if (!file) {
            LOG_ERROR("Cannot write the profile to %s", options.csvPath.c_str());
            return;
        }
        std::fprintf(file, "frame,beat");
        for (const PhaseInfo& phase : Phases) {
            std::fprintf(file, ",%s", phase.column);
        }
        std::fprintf(file, ",gl_calls\n");
        for (const FrameRecord& record : records) {
            std::fprintf(file, "%u,%.4f", record.frame, static_cast<double>(record.beat));
            // Writes every Phase in enum order, matching the header written above.
            for (double value : record.ms) {
                std::fprintf(file, ",%.3f", value);
            }
            std::fprintf(file, ",%llu\n", static_cast<unsigned long long>(record.glCalls));
        }
        if (std::fclose(file) != 0) {
            LOG_ERROR("Cannot write the profile to %s", options.csvPath.c_str());
        }
    }

    // A copy of one phase across all records; Percentile then sorts its own copy.
    std::vector<double> Column(int phase) const {
        std::vector<double> values;
        values.reserve(records.size());
        for (const FrameRecord& record : records) {
            values.push_back(record.ms[phase]);
        }
        return values;
    }

    double Sum(int phase) const {
        std::vector<double> values = Column(phase);
        return std::accumulate(values.begin(), values.end(), 0.0);
    }

    void PrintPhases() {
        // "(ended early)" marks a run that stopped on RunningFlag rather than at the end of the
        // film.
        std::printf("\n%u frames profiled%s, ms per frame\n", static_cast<unsigned>(records.size()),
                    RunningFlag ? "" : " (ended early)");
        if (records.empty()) {
            return;
        }
        std::printf("%-52s %10s %10s\n", "phase", "median", "95th pct");
        for (int phase = 0; phase < PhaseCount; ++phase) {
            // Without --write no file is written, so the write row shows the flag instead of
            // numbers.
            if (phase == Write && !options.write) {
                std::printf("%-52s %21s\n", Phases[phase].name, "(--write)");
                continue;
            }
            std::vector<double> values = Column(phase);
            std::printf("%-52s %10.2f %10.2f\n", Phases[phase].name, Percentile(values, 50.0),
                        Percentile(values, 95.0));
        }
        std::vector<double> calls;
        for (const FrameRecord& record : records) {
            calls.push_back(static_cast<double>(record.glCalls));
        }
        // Kept for MeasureFloor's ratio. It stays 0 when no frame was profiled, because the early
        // return above skips this line.
        frameMedian = Percentile(Column(FrameTotal), 50.0);
        std::printf("GL calls counted per frame (GL 1.1 calls such as glClear are not): median %.0f\n",
                    Percentile(calls, 50.0));
        // Two shares. The ratio of sums weighs long frames more than the ratio of medians does.
        // For frames of 10 and 30 ms, each with 5 ms of engine CPU, the sums give 10/40 = 25 %,
        // while the medians (the lower of two values) give 5/10 = 50 %.
        std::printf("engine CPU share of the frame time: %.2f %% (all frames summed), median frame %.2f %%\n",
                    100.0 * Sum(EngineCPU) / Sum(FrameTotal),
                    100.0 * Percentile(Column(EngineCPU), 50.0) / frameMedian);
    }

    // What any capture frame costs at least: clear the output image, read it
    // back and encode it.
    void MeasureFloor() {
        RenderTargets& targets = session.Targets();
        // Without an output image there is nothing to read back, and no floor is printed.
        if (!targets.OutputColor()) {
            return;
        }
        const int width = targets.OutputColor()->width;
        const int height = targets.OutputColor()->height;
        Videodump capture(0);
        capture.Allocate(width, height);
        capture.files.SetWriteFiles(false);
        std::vector<double> floor;
        // Each empty frame is fenced first, then cleared to black and captured with its index as
        // the frame number. Files are not written, so the floor is clear, read-back and encode
        // only.
        for (int i = 0; i < FloorFrames; ++i) {
            TheDevice->Finish();
            const Clock::time_point start = Clock::now();
            TheDevice->BindFrameBuffer(targets.OutputFrameBuffer());
            TheDevice->SetViewport(0, 0, width, height, 0.0f, 1.0f);
            TheDevice->Clear(true, false, 0x000000);
            capture.readBack.CaptureTexture(targets.OutputColor().get(), static_cast<uint32_t>(i));
            floor.push_back(Milliseconds(Clock::now() - start));
        }
        const double floorMedian = Percentile(floor, 50.0);
        std::printf("\nfloor: clear + read-back + encode of an empty %d x %d frame: median %.2f ms, 95th pct "
                    "%.2f ms\n",
                    width, height, floorMedian, Percentile(floor, 95.0));
        // The ratio is printed only when both medians exist; frameMedian is 0 if no frame was
        // profiled.
        if (frameMedian > 0.0 && floorMedian > 0.0) {
            std::printf("a capture frame costs %.1f times the floor (medians)\n", frameMedian / floorMedian);
        }
    }

    // One loop's results over every block: frameMs grows and seconds accumulates with each RunLoop
    // call.
    struct LoopResult {
        std::string name;
        Videodump* capture = nullptr; // null: draw only
        std::vector<double> frameMs;
        double seconds = 0.0;
    };

    // Whole frames as the player runs them, with no fence, for the frame
    // numbers given: draws only when the loop has no capture, else captures
    // with it; a pipelined capture's drain at the end counts in the time.
    void RunLoop(LoopResult& result, const std::vector<uint32_t>& frames) {
        RenderTargets& targets = session.Targets();
        // The fence before the start keeps the previous loop's GPU work out of this one. The final
        // fence puts all of this block's GPU work into seconds, but not into frameMs.
        TheDevice->Finish();
        const Clock::time_point start = Clock::now();
        for (uint32_t frame : frames) {
            // Stopping breaks out of the block, yet a capture still drains and the time is still
            // added.
            session.HandleWindowEvent();
            if (!RunningFlag) {
                break;
            }
            const float beat = VideoFrameBeat(frame, session.Demo().beatsPerSecond);
            const Clock::time_point frameStart = Clock::now();
            session.DrawDemoFrame(beat);
            if (result.capture) {
                result.capture->readBack.CaptureFrame(targets, frame);
            }
            session.Window().SwapBuffers();
            result.frameMs.push_back(Milliseconds(Clock::now() - frameStart));
        }
        if (result.capture) {
            result.capture->readBack.Finish();
        }
        TheDevice->Finish();
        result.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    void RunLoops() {
        // A fresh single-threaded capture to race against configured, whose thread count came from
        // the environment in RunProfiler.
        Videodump single(0);
        single.Allocate(configured.readBack.Width(), configured.readBack.Height());
        single.files.SetWriteFiles(options.write);
        configured.files.SetWriteFiles(options.write);

        std::vector<LoopResult> results(3);
        results[0].name = "render only: movie, present, swap";
        results[1].name = "capture, single-threaded";
        results[1].capture = &single;
        // With zero threads, the configured capture is single-threaded as well, and its name says
        // so.
        results[2].name =
            configured.files.Threads() == 0
                ? std::string("capture, single-threaded (LUMO_CAPTURE_THREADS=0)")
                : "capture, pipelined, " + std::to_string(configured.files.Threads()) + " worker threads";
        results[2].capture = &configured;

        // The three loops take turns over short runs of the same frames, so
        // a load that comes and goes on the machine weighs on each alike.
        std::vector<uint32_t> frames;
        // The frame list follows the same every and end-of-film rules as the phase pass, and
        // collecting it also handles window events.
        ForEachFrame([&](uint32_t frame, float) { frames.push_back(frame); });
        // Blocks of LoopBlockFrames frames. With 45 frames, the blocks are 0–19, 20–39 and 40–44,
        // and all three loops run each block in turn.
        for (size_t first = 0; first < frames.size() && RunningFlag; first += LoopBlockFrames) {
            const std::vector<uint32_t> block(frames.begin() + static_cast<std::ptrdiff_t>(first),
                                              frames.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   frames.size(), first + LoopBlockFrames)));
            for (LoopResult& result : results) {
                RunLoop(result, block);
            }
        }

        std::printf(
            "\nwhole frames without fences, as the player runs them, taking turns every %zu frames%s\n",
            LoopBlockFrames, options.write ? "" : " (files not written)");
        std::printf("%-52s %10s %10s %10s\n", "loop", "median ms", "95th pct", "fps");
        std::vector<double> meanMs;
        for (const LoopResult& result : results) {
            const double count = static_cast<double>(result.frameMs.size());
            // fps and meanMs both come from the total seconds, drains included, not from the
            // per-frame times.
            const double fps = result.seconds > 0.0 ? count / result.seconds : 0.0;
            meanMs.push_back(count > 0.0 ? result.seconds * 1000.0 / count : 0.0);
            std::printf("%-52s %10.2f %10.2f %10.2f\n", result.name.c_str(), Percentile(result.frameMs, 50.0),
                        Percentile(result.frameMs, 95.0), fps);
        }
        // Frame rate is the inverse of mean time, so single-threaded ms over pipelined ms is the
        // speed-up. With 20 ms single-threaded, 12.5 ms pipelined and 10 ms render-only, the
        // speed-up is 1.6 times and the pipelined capture adds 25 %.
        if (meanMs[0] > 0.0 && meanMs[2] > 0.0) {
            std::printf(
                "pipelined capture: %.2f times the single-threaded frame rate; it adds %.1f %% to the "
                "render-only frame time (single-threaded: %.1f %%)\n",
                meanMs[1] / meanMs[2], 100.0 * (meanMs[2] - meanMs[0]) / meanMs[0],
                100.0 * (meanMs[1] - meanMs[0]) / meanMs[0]);
        }
    }

    // References to objects owned by RunProfiler, which all outlive the Profiler it builds for one
    // Run.
    EngineSession& session;
    Videodump& configured;
    const ProfileOptions& options;
    std::vector<FrameRecord> records;
    double frameMedian = 0.0;
};

} // namespace

// Starts from default options. Flags may come in any order; --every and --csv take the next
// argument. For example, "500 --every 10" profiles every tenth of the first 500 frames.
bool ParseProfileOptions(int argc, const char* const* argv, ProfileOptions& options, std::string& error) {
    options = ProfileOptions();
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Whether a next argument exists for --every or --csv to take.
        const bool hasValue = i + 1 < argc;
        if (argument == "--write") {
            options.write = true;
        } else if (argument == "--loops") {
            options.loops = true;
        } else if (argument == "--every") {
            if (!hasValue || !ParseCount(argv[i + 1], options.every)) {
                error = "--every needs a count from 1 to " + std::to_string(MaxCount);
                return false;
            }
            ++i;
        } else if (argument == "--csv") {
            if (!hasValue || std::string(argv[i + 1]).empty()) {
                error = "--csv needs a file name";
                return false;
            }
            options.csvPath = argv[++i];
        } else if (!framesGiven && ParseCount(argument, options.frames)) {
            framesGiven = true;
        } else {
            error = "unknown argument \"" + argument + "\"";
            return false;
        }
    }
    return true;
}

// Nearest rank on a sorted copy. rank = ceil(percent/100 × n), clamped to 1..n, and the value at
// rank−1 is returned. For n = 20 at 95 %, rank 19 gives the 19th smallest; for n = 4 at 50 %, it
// gives the 2nd. An empty list gives 0.
double Percentile(std::vector<double> values, double percent) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[index];
}

// Exit codes: 2 for bad arguments, the session's code when start-up fails, otherwise 0.
int RunProfiler(int argc, char** argv) {
    Logger::Instance().AddSink(DebugOutputSink());
    ProfileOptions options;
    std::string error;
    if (!ParseProfileOptions(argc, argv, options, error)) {
        LOG_ERROR("%s; %s", error.c_str(), Usage);
        return 2;
    }
    // The player's video-mode start-up and shut-down, with its capture.
    EngineSession session;
    // Declared after session, so it is destroyed before the session is.
    Videodump capture(VideodumpSequence::ThreadsFromEnvironment());
    int exitCode = 0;
    EngineSession::PlayerStart start;
    start.mode = PlayerMode::Video;
    if (session.StartPlayer(start)) {
        capture.Allocate(static_cast<int>(session.Targets().GetSize().x),
                         static_cast<int>(session.Targets().GetSize().y));
        Profiler(session, capture, options).Run();
    } else {
        exitCode = session.ExitCode();
    }
    // The capture is drained and the session shut down on both paths, including after a failed
    // start-up.
    capture.readBack.Finish();
    session.ShutDown();
    return exitCode;
}
