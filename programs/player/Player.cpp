#include "programs/player/Player.h"

#include "capture/CaptureProgress.h"
#include "platform/PlatformProcess.h"
#include "programs/player/LiveReload.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "system/Interruption.h"
#include "system/Log.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <cstdio>
#include <utility>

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
        exitCode = StartUpExitCode();
    }
    ShutDown();
    return exitCode;
}

uint32_t Player::RunFrames() {
    FrameLoopSettings settings;
    settings.video = options.video;
    settings.beatsPerSecond = session.Demo().beatsPerSecond;
    settings.playLength = session.Demo().playLength;
    settings.clock = authoring ? &clock : nullptr;
    return RunFrameLoop(*this, settings);
}

int Player::RunCapture() {
    if (!videodump.Begin()) {
        return 1;
    }
    StartProgressReport();
    const uint32_t frames = RunFrames();
    // The last frames may still be on their way to their files; the totals
    // count them in.
    capture.Finish();
    const uint32_t written = capture.FramesWritten();
    progress->Finish(written, static_cast<double>(Platform::Milliseconds() - captureStartMs) / 1000.0);
    const uint32_t total = VideoFrameCount(session.Demo().playLength, session.Demo().beatsPerSecond);
    // The loop ends with the running flag still set only at the film's end;
    // a window closed during the last frame still leaves the film whole.
    const bool interrupted = !RunningFlag && !(total > 0 && frames >= total);
    const bool complete = !capture.Stopped() && !interrupted;
    if (interrupted && !capture.Stopped()) {
        LOG_WARNING("The capture was interrupted: %u of %u frames are written, the film is not whole",
                    written, total);
    }
    // The manifest, and a word about frames an earlier capture left.
    const bool manifestWritten = videodump.Finish(complete);
    return complete && manifestWritten ? 0 : 1;
}

bool Player::StartUp() {
    EngineSession::PlayerStart start;
    start.mode = options.video    ? PlayerMode::Video
                 : options.window ? PlayerMode::Windowed
                                  : PlayerMode::FullScreen;
    if (!options.video) {
        start.afterWindow = [this] {
            StartAudio();
        };
    }
    if (options.window) {
        // Before any stub or document is read: what is saved while the
        // player starts shows at the first frame.
        start.afterEngine = [this] {
            liveReload = std::make_unique<LiveReload>(".");
        };
    }
    if (!session.StartPlayer(start)) {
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

void Player::StartMusic() {
    audio->Play();
}

// The capture size is the render-target set's render size: in video mode
// 1920 x 1080 whatever the window size.
void Player::AllocateCaptureBuffers() {
    int width = static_cast<int>(session.Targets().GetSize().x);
    int height = static_cast<int>(session.Targets().GetSize().y);
    videodump.Allocate(width, height);
    capture.Allocate(width, height);
}

void Player::StartProgressReport() {
    if (!options.video) {
        return;
    }
    const DemoProduction& demo = session.Demo();
    progress = std::make_unique<CaptureProgress>(stdout, Platform::StandardOutputIsTerminal(),
                                                 VideoFrameCount(demo.playLength, demo.beatsPerSecond),
                                                 demo.playLength);
    captureStartMs = Platform::Milliseconds();
}

// The session releases the rest (see EngineSession::ShutDown); the audio
// stops once the engine is down, before the documents go.
void Player::ShutDown() {
    // Frames still being written are waited for; their pixel buffers are GL
    // objects.
    capture.Finish();
    liveReload.reset();
    if (authoring) {
        Pass::KeepLastGoodProgram(false);
        authoring = false;
    }
    session.ShutDown([this] {
        if (audio) {
            audio->Shutdown();
            audio.reset();
        }
    });
}

void Player::HandleOneEvent() {
    session.HandleWindowEvent();
    if (authoring) {
        for (const Platform::KeyPress& press : session.Window().TakeKeyPresses()) {
            HandleKey(press);
        }
        ApplyFileChanges();
    }
}

bool Player::EscapePressed() {
    return session.Window().EscapePressed();
}

uint32_t Player::Milliseconds() {
    return Platform::Milliseconds();
}

void Player::DrawFrame(float beatTime) {
    session.DrawDemoFrame(beatTime);
}

void Player::RenderFrame(float beatTime, uint32_t frameCounter) {
    if (authoring) {
        ShowStatusInTitle(beatTime);
    }
    session.ShowDemo(beatTime);
    if (options.video) {
        capture.CaptureFrame(session.Targets(), frameCounter);
        if (progress) {
            progress->Update(frameCounter, beatTime,
                             static_cast<double>(Platform::Milliseconds() - captureStartMs) / 1000.0);
        }
    }
}

void Player::SwapBuffers() {
    session.Window().SwapBuffers();
}

bool Player::MustStop() {
    return options.video && capture.Stopped();
}

// The windowed mode is the authors' mode: keys move through the production,
// and an edited stub or demo.lumo shows at the next frame. A stub edited into
// GLSL that does not compile leaves its passes drawing what they drew.
void Player::StartAuthorControls() {
    authoring = true;
    clock = PlaybackClock(session.Demo().beatsPerSecond, session.Demo().playLength);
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
    std::swap(session.Demo(), *replacement);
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
    std::snprintf(title, sizeof title, "%s - %sbeat %.2f - %.2f s - %.1f ms a frame", PlayerWindowTitle,
                  clock.Paused() ? "paused at " : "", static_cast<double>(beatTime),
                  static_cast<double>(clock.Seconds(beatTime)), frameMs);
    session.Window().SetTitle(title);
}
