#include "programs/render/FilmRenderer.h"

#include "capture/CaptureProgress.h"
#include "capture/FfmpegFilm.h"
#include "capture/FrameSink.h"
#include "capture/ImageSequence.h"
#include "capture/VideoCapture.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "platform/PlatformProcess.h"
#include "programs/render/RenderLog.h"
#include "render/RenderTargets.h"
#include "system/Interruption.h"
#include "system/Log.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The context only has to exist: every frame is drawn into the render
// targets, which have the film's size.
constexpr int RenderContextWidth = 320;
constexpr int RenderContextHeight = 180;

double SecondsSinceMs(uint32_t startMs) {
    return static_cast<double>(Platform::Milliseconds() - startMs) / 1000.0;
}

} // namespace

int RunRender(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lumo-render: %s\n%s\n", error.c_str(), RenderUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(RenderHelp(), stdout);
        return 0;
    }
    RenderLog log;
    if (!log.Start(options.log, RunInputs(options), error)) {
        std::fprintf(stderr, "lumo-render: %s; nothing is rendered\n", error.c_str());
        return 1;
    }
    FilmRenderer renderer(std::move(options));
    const int exitCode = renderer.Run();
    // A log that lost lines is a failed run, however the frames went.
    if (log.Failed(error)) {
        std::fprintf(stderr, "lumo-render: %s\n", error.c_str());
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}

FilmRenderer::FilmRenderer(RenderOptions options) : options(std::move(options)) {
    std::error_code ignored;
    startFolder = fs::current_path(ignored).string();
    // The default film goes into the production's folder.
    if (this->options.out.empty()) {
        this->options.out = (fs::path(this->options.folder) / RenderOptions::DefaultOut).string();
    }
    outKind = OutputKindOf(this->options.out).value_or(OutputKind::Film);
}

FilmRenderer::~FilmRenderer() = default;

int FilmRenderer::Run() {
    InterruptionHandlers handlers;
    // A frame or a write that does not end is not waited for.
    StopWatchdog watchdog("lumo-render", 0);
    // A file size limit shows as a failed write (here and in ffmpeg, which
    // inherits this), not as a signal that kills the process mid-file.
    Platform::ReportFileSizeLimitAsError();
    FolderScope inside(options.folder);
    if (!inside.Entered()) {
        LOG_ERROR("Cannot enter the production folder %s: nothing is rendered", options.folder.c_str());
        return 1;
    }
    std::unique_ptr<FrameSink> sink = MakeSink();
    if (!sink->Begin()) {
        return 1;
    }
    // Pipelined: a frame is read back while the next one is drawn, and
    // handed to the output, which writes it on this thread, at the next
    // frame's capture; the last one at Finish. The frames reach the output
    // in order, and the first it cannot write stops the run.
    writer = std::make_unique<VideoCapture>(*sink, VideoCapture::ReadBack::Pipelined, options.supersample);
    if (StartUp() && ChooseRange()) {
        RenderRange(*sink);
    } else if (exitCode == 0) {
        exitCode = 1;
    }
    // Before the sink it hands frames to, and before the device its
    // buffers belong to.
    writer.reset();
    session.ShutDown();
    return exitCode;
}

void FilmRenderer::RenderRange(FrameSink& sink) {
    const uint32_t fps = static_cast<uint32_t>(options.fps);
    const uint32_t frames = last - first + 1;
    // The line counts every frame drawn, so that its rate and time left hold
    // while the frames before a range are replayed.
    const DemoProduction& demo = session.Demo();
    CaptureProgress progress(stdout, Platform::StandardOutputIsTerminal(), last + 1, demo.playLength);
    const uint32_t startMs = Platform::Milliseconds();
    bool failed = false;
    // The frames before the range are drawn too, unread: what carries from
    // frame to frame (each scene's clock, the fluids, targets a clip does not
    // clear) is then as in a whole film.
    if (first > 0) {
        LOG_INFO("Frames 0 to %u come before the range: they are drawn but not written, so that the "
                 "range's frames are the whole film's",
                 first - 1);
    }
    for (uint32_t frame = 0; frame <= last && !failed && InterruptionSignal() == 0; ++frame) {
        const bool inRange = frame >= first;
        if (!DrawFrame(frame, inRange)) {
            failed = true;
        }
        if (!failed) {
            progress.Update(frame, FilmFrameBeat(frame, demo.beatsPerSecond, fps), SecondsSinceMs(startMs));
        }
    }
    // The frame drawn last is written here: its failure fails the run too.
    writer->Finish();
    failed = failed || writer->Stopped();
    const uint32_t written = writer->FramesWritten();
    const bool complete = written == frames;
    const bool finished = sink.Finish(complete);
    progress.Finish(written, SecondsSinceMs(startMs));
    // A signal is what ended a run that is not whole, even one stopped while
    // the frames before its range were replayed, with nothing written.
    const int signal = InterruptionSignal();
    if (failed) {
        exitCode = 1;
    } else if (!complete && signal != 0) {
        LOG_WARNING("The rendering was interrupted by %s: %u of %u frames are written",
                    StopSignalName(signal), written, frames);
        exitCode = 128 + signal;
    } else if (!finished) {
        exitCode = 1;
    }
}

bool FilmRenderer::ChooseRange() {
    const uint32_t fps = static_cast<uint32_t>(options.fps);
    const DemoProduction& demo = session.Demo();
    filmFrames = FilmFrameCount(demo.playLength, demo.beatsPerSecond, fps);
    if (filmFrames == 0) {
        LOG_ERROR("The film has no frame at %d fps: nothing is rendered", options.fps);
        exitCode = 1;
        return false;
    }
    first = 0;
    last = filmFrames - 1;
    if (options.from) {
        if (*options.from > demo.playLength) {
            LOG_ERROR("--from %g is past the film's end at beat %g: nothing is rendered",
                      static_cast<double>(*options.from), static_cast<double>(demo.playLength));
            exitCode = 2;
            return false;
        }
        // The frames up to the beat, less the one exactly on it.
        first = FilmFrameCount(*options.from, demo.beatsPerSecond, fps);
        if (first > 0 && FilmFrameBeat(first - 1, demo.beatsPerSecond, fps) >= *options.from) {
            --first;
        }
    }
    if (options.to) {
        const uint32_t upTo = FilmFrameCount(*options.to, demo.beatsPerSecond, fps);
        if (upTo > 0 && upTo - 1 < last) {
            last = upTo - 1;
        }
    }
    if (first > last) {
        LOG_ERROR("No frame at %d fps lies between --from %g and --to %g: nothing is rendered", options.fps,
                  static_cast<double>(options.from.value_or(0.0f)),
                  static_cast<double>(options.to.value_or(demo.playLength)));
        exitCode = 2;
        return false;
    }
    return true;
}

bool FilmRenderer::StartUp() {
    // The read-back buffers are sized by the command line alone: a size
    // whose frames this process cannot hold (a limited address space) is
    // refused here, naming the buffer, before anything is drawn. Reserved,
    // not filled: the pages cost nothing until the first frame lands there.
    const int k = options.supersample;
    const size_t outputBytes = static_cast<size_t>(options.width) * static_cast<size_t>(options.height) * 4;
    const size_t renderBytes = outputBytes * static_cast<size_t>(k) * static_cast<size_t>(k);
    if (!writer->Allocate(options.width * k, options.height * k)) {
        LOG_ERROR("Cannot allocate the read-back buffer of %zu bytes for frames of %d x %d: nothing is "
                  "rendered",
                  k > 1 ? renderBytes : outputBytes, options.width * k, options.height * k);
        return false;
    }
    if (!session.OpenOffscreen(RenderContextWidth, RenderContextHeight, "lumo-render")) {
        LOG_ERROR("No OpenGL context: nothing is rendered");
        return false;
    }
    // The player's video-mode start-up, without audio and without showing the
    // loading screen.
    session.StartEngine();
    session.LoadShaders();
    if (!session.CreateEnginePrograms()) {
        return false;
    }
    const Platform::Window& window = session.Window();
    if (!session.CreateRenderTargets(
            Vec2(static_cast<float>(window.Width()), static_cast<float>(window.Height())), true,
            Vec2(static_cast<float>(options.width * k), static_cast<float>(options.height * k)))) {
        LOG_ERROR("No render targets of %d x %d: nothing is rendered", options.width * k, options.height * k);
        return false;
    }
    // Drawn, not shown: the demo's first frame starts from what it leaves.
    if (!session.DrawLoadingScreen(false)) {
        return false;
    }
    return session.LoadDemo();
}

std::unique_ptr<FrameSink> FilmRenderer::MakeSink() const {
    if (outKind == OutputKind::Film) {
        std::error_code ignored;
        const fs::path film = fs::absolute(fs::path(startFolder) / options.out, ignored);
        // Named from the production's folder, the working folder by now, as
        // the player names it.
        return std::make_unique<FfmpegFilm>(film.string(), "demo.mp3", options.width, options.height,
                                            options.fps, options.quality);
    }
    return std::make_unique<ImageSequence>(startFolder, options.out, outKind, options.width, options.height,
                                           options.quality);
}

bool FilmRenderer::DrawFrame(uint32_t frame, bool read) {
    const DemoProduction& demo = session.Demo();
    const float beat = FilmFrameBeat(frame, demo.beatsPerSecond, static_cast<uint32_t>(options.fps));
    DrawMovieFrame(*demo.movie, session.Targets(), beat);
    if (!read) {
        return true;
    }
    // Failures are logged by the writer or the output.
    writer->CaptureTexture(session.Targets().OutputColor().get(), frame);
    return !writer->Stopped();
}
