#pragma once

#include "capture/VideoCapture.h"
#include "capture/VideodumpSequence.h"
#include "platform/Platform.h"
#include "programs/player/Options.h"
#include "session/EngineSession.h"
#include "session/FrameLoop.h"
#include "session/PlaybackClock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CaptureProgress;
class LiveReload;
class MovieNode;
class RenderTargets;

// The player's entry: adds the log sink, reads the options, then runs a Player.
// Returns its exit code (see Player::Run).
int RunPlayer(int argc, char** argv);

// One run of the demo: start-up, frame loop, shut-down, over an engine
// session. The profiler (lumo-profile) takes the same session start-up in
// video mode and draws the frames itself, so both measure and play the same
// thing.
class Player final : public FrameHost {
public:
    explicit Player(const PlayerOptions& options);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // StartUp, the frame loop, ShutDown. Returns the process exit code: 0,
    // but in video mode 1 unless every frame of the film was written (the
    // folder was refused before frame 0, a frame could not be written, the
    // capture was interrupted, or its manifest could not be written), and
    // in every mode 1 when the driver could not make the render targets.
    int Run();

    // Opens the window, starts the engine, shows the loading screen and loads
    // the demo, in the order the mode needs. False stops the run after the
    // failure was logged; ShutDown is due in either case. StartUpExitCode
    // then tells the exit code the failure calls for.
    bool StartUp();
    int StartUpExitCode() const { return session.ExitCode(); }
    // Waits for the frames still being captured, then releases everything
    // StartUp made, GPU objects while the context is still current.
    void ShutDown();

    // A frame for whoever draws frames without the loop: the time callbacks
    // receive beatTime, the demo's movie draws it and it is presented (in
    // video mode the output image is scaled into the window); no capture, no
    // swap.
    void DrawFrame(float beatTime);

    // After a successful StartUp.
    RenderTargets& Targets() { return session.Targets(); }
    MovieNode& Movie() { return *session.Demo().movie; }
    float PlayLength() const { return session.Demo().playLength; }
    float BeatsPerSecondOfDemo() const { return session.Demo().beatsPerSecond; }
    VideoCapture& Capture() { return capture; }

    // The windowed mode's author controls (see HandleOneEvent). The frame
    // loop starts the clock; whoever draws frames without the loop starts it
    // themselves.
    PlaybackClock& Clock() { return clock; }
    // Space pauses or resumes picture and music, Left and Right go one beat
    // (a bar of four with Shift), Home to the start; the music follows.
    void HandleKey(const Platform::KeyPress& press);
    // Takes edited stub files and an edited demo.lumo (see LiveReload); a
    // playable demo.lumo replaces the running production at the beat the
    // clock is at, paused at its last beat when it ends before that beat.
    // The time the reading and loading took does not move the clock, and
    // the music is put back at the clock's beat.
    void ApplyFileChanges();

    // FrameHost. In the windowed mode a frame's event also takes the keys
    // and the file changes.
    void HandleOneEvent() override;
    bool EscapePressed() override;
    uint32_t Milliseconds() override;
    void RenderFrame(float beatTime, uint32_t frameCounter) override;
    void SwapBuffers() override;
    // In video mode, once the capture has stopped at a frame it could not write.
    bool MustStop() override;

private:
    // The frame loop with the mode's settings; the frames drawn.
    uint32_t RunFrames();
    // Video mode: checks the folder, runs the frames, then writes the
    // manifest and names stale frames. The exit code (see Run).
    int RunCapture();

    // The player's own start-up steps, around the session's.
    void StartAudio();
    void StartMusic();
    void AllocateCaptureBuffers();
    void StartProgressReport();
    void StartAuthorControls();

    // Retimes the clock as it was when the reload began.
    void SwapInProduction(std::unique_ptr<DemoProduction> replacement, uint32_t reloadStartMs);
    // The beat, the music's seconds and the time since the last frame.
    void ShowStatusInTitle(float beatTime);
    PlayerOptions options;
    EngineSession session;
    std::unique_ptr<Platform::Audio> audio; // real-time modes only
    // Video mode: every frame goes to a JPEG file, with a progress line on
    // standard output. The files outlive the read-back that feeds them.
    VideodumpSequence videodump;
    VideoCapture capture{videodump, videodump.Threads() == 0 ? VideoCapture::ReadBack::AtOnce
                                                             : VideoCapture::ReadBack::Pipelined};
    std::unique_ptr<CaptureProgress> progress;
    uint32_t captureStartMs = 0;
    // Windowed mode: the clock the keys pause and seek, and the reload of
    // edited files.
    bool authoring = false;
    PlaybackClock clock{1.0f, 0.0f};
    std::unique_ptr<LiveReload> liveReload;
    uint32_t lastFrameMs = 0;
    bool framesDrawn = false;
};
