#include "player/Player.h"

#include "capture/CaptureProgress.h"
#include "document/DocumentLimits.h"
#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "player/Engine.h"
#include "player/LiveReload.h"
#include "player/StartUp.h"
#include "render/EngineProgramSet.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "shaders/ShaderFolder.h"
#include "system/Interruption.h"
#include "system/Log.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {
constexpr int WindowWidth = 1280;
constexpr int WindowHeight = 720;
constexpr const char* WindowTitle = "Ombrel demo";

} // namespace

int RunPlayer(int argc, char** argv) {
    Logger::Instance().AddSink(DebugOutputSink());
    Player player(ParseOptions(argc, argv));
    return player.Run();
}

Player::Player(const PlayerOptions& options) : options(options) {}

Player::~Player() = default;

int Player::Run() {
    // Before SDL starts, which then leaves the signals to these: a stop
    // request ends the frame loop after the current frame, and one that a
    // frame does not let through within the grace period ends the player.
    InterruptionHandlers handlers;
    StopWatchdog watchdog("lumo-player", options.video ? 1 : 0);
    int exitCode = 0;
    if (StartUp()) {
        if (options.video) {
            exitCode = RunCapture();
        } else {
            RunFrames();
        }
    } else {
        exitCode = startUpExitCode;
    }
    ShutDown();
    return exitCode;
}

uint32_t Player::RunFrames() {
    FrameLoopSettings settings;
    settings.video = options.video;
    settings.beatsPerSecond = demo.beatsPerSecond;
    settings.playLength = demo.playLength;
    settings.clock = authoring ? &clock : nullptr;
    return RunFrameLoop(*this, settings);
}

int Player::RunCapture() {
    if (!capture.Begin()) {
        return 1;
    }
    StartProgressReport();
    const uint32_t frames = RunFrames();
    // The last frames may still be on their way to their files; the totals
    // count them in.
    capture.Finish();
    const uint32_t written = capture.FramesWritten();
    progress->Finish(written, static_cast<double>(Platform::Milliseconds() - captureStartMs) / 1000.0);
    const uint32_t total = VideoFrameCount(demo.playLength, demo.beatsPerSecond);
    // The loop ends with the running flag still set only at the film's end;
    // a window closed during the last frame still leaves the film whole.
    const bool interrupted = !RunningFlag && !(total > 0 && frames >= total);
    const bool complete = !capture.Stopped() && !interrupted;
    if (interrupted && !capture.Stopped()) {
        LOG_WARNING("The capture was interrupted: %u of %u frames are written, the film is not whole",
                    written, total);
    }
    const bool manifestWritten = capture.WriteManifest(complete);
    capture.WarnAboutLaterFrames();
    return complete && manifestWritten ? 0 : 1;
}

bool Player::StartUp() {
    if (!OpenWindow()) {
        return false;
    }
    if (!options.video) {
        StartAudio();
    }
    StartEngine();
    if (options.window) {
        // Before any stub or document is read: what is saved while the
        // player starts shows at the first frame.
        liveReload = std::make_unique<LiveReload>(".");
    }
    LoadShaders();
    if (!CreateEnginePrograms()) {
        return false;
    }
    if (!CreateRenderTargets()) {
        return false;
    }
    if (!ShowLoadingScreen()) {
        return false;
    }
    if (!LoadDemo()) {
        return false;
    }
    if (!options.video) {
        StartMusic();
    }
    if (options.video) {
        AllocateCaptureBuffers();
    }
    if (options.window) {
        StartAuthorControls();
    }
    return true;
}

// Windowed and video modes get a titled 1280 x 720 window; full screen a
// borderless desktop-sized one without cursor. Either way the render size is
// the window's size.
bool Player::OpenWindow() {
    bool windowed = options.video || options.window;
    window =
        Platform::Window::Create(windowed ? Platform::WindowMode::Windowed : Platform::WindowMode::FullScreen,
                                 WindowWidth, WindowHeight, WindowTitle);
    if (!window) {
        LOG_ERROR("The demo cannot start without a window");
        return false;
    }
    renderWidth = window->Width();
    renderHeight = window->Height();
    return true;
}

void Player::StartAudio() {
    audio = Platform::Audio::Create();
    std::vector<Platform::AudioDevice> devices = audio->Devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].enabled) {
            // Devices count from 1; 0 would be "no sound".
            LOG_INFO("dev %d: %s\n", static_cast<int>(i + 1), devices[i].name.c_str());
        }
    }
    if (!audio->Init()) {
        LOG_ERROR("Can't initialize BASS");
    }
    // A missing demo.mp3 only means silence; it has no message of its own.
    audio->OpenStream("demo.mp3");
}

void Player::StartEngine() {
    // The device checks for OpenGL 4.5 itself; an older context is reported
    // there and the run goes on.
    EngineStartup();
    engineStarted = true;
    TheDevice->ResetRenderState();
}

// Must run before the engine program set is built from the library.
void Player::LoadShaders() {
    LoadShaderFolder(EngineStubFolder);
}

// Must follow LoadShaders: the set is built from the library's stubs.
bool Player::CreateEnginePrograms() {
    return CreateEngineProgramSet();
}

// Without its targets the demo would play as black frames (a capture would
// write them): the run is refused instead, the targets having named the
// driver's limits.
bool Player::CreateRenderTargets() {
    renderTargets = std::make_unique<RenderTargets>(
        Vec2(static_cast<float>(renderWidth), static_cast<float>(renderHeight)), options.video);
    if (!renderTargets->Made()) {
        const Vec2 size = options.video
                              ? RenderTargets::VideoSize
                              : Vec2(static_cast<float>(renderWidth), static_cast<float>(renderHeight));
        LOG_ERROR("No render targets of %g x %g: the demo cannot play", static_cast<double>(size.x),
                  static_cast<double>(size.y));
        startUpExitCode = 1;
        return false;
    }
    return true;
}

bool Player::ShowLoadingScreen() {
    loadingDocument = DrawLoadingScreen(*renderTargets);
    if (!loadingDocument) {
        return false;
    }
    // Presenting it makes it visible in video mode too, where it is drawn
    // offscreen.
    renderTargets->Present();
    SwapBuffers();
    return true;
}

bool Player::LoadDemo() {
    return PrepareDemoProduction(LoadDocumentFromFile("demo.lumo"), "the demo cannot play", demo);
}

void Player::StartMusic() {
    audio->Play();
}

// The capture size is the render-target set's render size: in video mode
// 1920 x 1080 whatever the window size.
void Player::AllocateCaptureBuffers() {
    int width = static_cast<int>(renderTargets->GetSize().x);
    int height = static_cast<int>(renderTargets->GetSize().y);
    capture.Allocate(width, height);
}

void Player::StartProgressReport() {
    if (!options.video) {
        return;
    }
    progress = std::make_unique<CaptureProgress>(stdout, isatty(STDOUT_FILENO) != 0,
                                                 VideoFrameCount(demo.playLength, demo.beatsPerSecond),
                                                 demo.playLength);
    captureStartMs = Platform::Milliseconds();
}

// Documents and nodes go after the device while
// the GL context is still current, so their GPU objects are freed through it.
// SDL goes last, on this thread: SDL_Quit also frees the per-thread state
// (error text) SDL keeps for the player thread, which nothing else releases.
void Player::ShutDown() {
    // Frames still being written are waited for; their pixel buffers are GL
    // objects.
    capture.Finish();
    liveReload.reset();
    if (authoring) {
        Pass::KeepLastGoodProgram(false);
        authoring = false;
    }
    // Its framebuffers are deleted through the device.
    renderTargets.reset();
    if (engineStarted) {
        EngineShutdown();
    }
    if (audio) {
        audio->Shutdown();
        audio.reset();
    }
    demo.Release();
    loadingDocument.reset();
    window.reset();
    Platform::Quit();
}

void Player::HandleOneEvent() {
    if (!window->PumpOneEvent() || InterruptionSignal() != 0) {
        RunningFlag = false;
    }
    if (authoring) {
        for (const Platform::KeyPress& press : window->TakeKeyPresses()) {
            HandleKey(press);
        }
        ApplyFileChanges();
    }
}

bool Player::EscapePressed() {
    return window->EscapePressed();
}

uint32_t Player::Milliseconds() {
    return Platform::Milliseconds();
}

void Player::DrawFrame(float beatTime) {
    RunFrame(beatTime, [&] { ShowMovie(beatTime); });
}

void Player::ShowMovie(float beatTime) {
    demo.movie->Render(*renderTargets, beatTime);
    renderTargets->Present();
}

void Player::RenderFrame(float beatTime, uint32_t frameCounter) {
    if (authoring) {
        ShowStatusInTitle(beatTime);
    }
    ShowMovie(beatTime);
    if (options.video) {
        capture.CaptureFrame(*renderTargets, frameCounter);
        if (progress) {
            progress->Update(frameCounter, beatTime,
                             static_cast<double>(Platform::Milliseconds() - captureStartMs) / 1000.0);
        }
    }
}

void Player::SwapBuffers() {
    window->SwapBuffers();
}

bool Player::MustStop() {
    return options.video && capture.Stopped();
}

// The windowed mode is the authors' mode: keys move through the production,
// and an edited stub or demo.lumo shows at the next frame. A stub edited into
// GLSL that does not compile leaves its passes drawing what they drew.
void Player::StartAuthorControls() {
    authoring = true;
    clock = PlaybackClock(demo.beatsPerSecond, demo.playLength);
    Pass::KeepLastGoodProgram(true);
}

void Player::HandleKey(const Platform::KeyPress& press) {
    if (!authoring) {
        return;
    }
    const uint32_t now = Milliseconds();
    float beat = 0.0f;
    switch (press.key) {
    case Platform::Key::Space:
        // Held down, it would flicker between the two.
        if (press.repeat) {
            return;
        }
        clock.TogglePause(now);
        if (audio) {
            if (clock.Paused()) {
                audio->Pause();
            } else {
                // The output device may have played on a little after the
                // pause; the music starts again exactly at the beat.
                audio->Seek(clock.Seconds(clock.Beat(now)));
                audio->Resume();
            }
        }
        return;
    case Platform::Key::Left:
        beat = clock.SeekBy(now, press.shift ? -4.0f : -1.0f);
        break;
    case Platform::Key::Right:
        beat = clock.SeekBy(now, press.shift ? 4.0f : 1.0f);
        break;
    case Platform::Key::Home:
        beat = clock.SeekTo(now, 0.0f);
        break;
    }
    if (audio) {
        audio->Seek(clock.Seconds(beat));
    }
}

void Player::ApplyFileChanges() {
    if (!liveReload) {
        return;
    }
    const uint32_t before = Milliseconds();
    LiveReload::Changes changes = liveReload->TakeChanges();
    if (!changes.filesRead) {
        return;
    }
    const bool swapped = changes.production != nullptr;
    if (swapped) {
        SwapInProduction(std::move(changes.production), before);
    }
    // The frame stood still while the files were read, a document loaded
    // and the old production freed (a big one takes seconds): that time
    // does not count, so the picture goes on from the beat it showed, not
    // from a jump forward.
    const uint32_t after = Milliseconds();
    clock.Hold(before, after);
    if (!swapped && after == before) {
        // A quick stub edit: the music is where the clock is.
        return;
    }
    if (audio) {
        if (clock.Paused()) {
            audio->Pause();
        }
        // The music played on meanwhile, and the same beat is somewhere else
        // at another tempo.
        audio->Seek(clock.Seconds(clock.Beat(after)));
    }
}

void Player::SwapInProduction(std::unique_ptr<DemoProduction> replacement, uint32_t reloadStartMs) {
    const bool pausedBefore = clock.Paused();
    const float beat = clock.Retime(reloadStartMs, replacement->beatsPerSecond, replacement->playLength);
    std::swap(demo, *replacement);
    // The old production goes now, while the device can free its GPU objects.
    replacement.reset();
    if (clock.Paused() && !pausedBefore) {
        LOG_INFO("The edited demo.lumo ends before the beat that was playing: paused at its last beat, %g",
                 static_cast<double>(beat));
    } else {
        LOG_INFO("The edited demo.lumo plays on from beat %g", static_cast<double>(beat));
    }
}

void Player::ShowStatusInTitle(float beatTime) {
    const uint32_t now = Milliseconds();
    const double frameMs = framesDrawn ? static_cast<double>(now - lastFrameMs) : 0.0;
    lastFrameMs = now;
    framesDrawn = true;
    char title[200];
    std::snprintf(title, sizeof title, "%s - %sbeat %.2f - %.2f s - %.1f ms a frame", WindowTitle,
                  clock.Paused() ? "paused at " : "", static_cast<double>(beatTime),
                  static_cast<double>(clock.Seconds(beatTime)), frameMs);
    window->SetTitle(title);
}
