#pragma once

#include "math/Vector.h"
#include "platform/Platform.h"
#include "render/RenderTargets.h"
#include "session/DemoProduction.h"

#include <functional>
#include <memory>
#include <string>

class Document;

// The player's window, which lumo-profile opens too: titled and 1280 x 720
// when windowed, borderless at the desktop's size in full screen.
constexpr int PlayerWindowWidth = 1280;
constexpr int PlayerWindowHeight = 720;
constexpr const char* PlayerWindowTitle = "Ombrel demo";

// How the player shows the demo.
enum class PlayerMode {
    FullScreen, // audio and the real-time clock
    Windowed,   // the same in a window, with the authors' controls
    Video,      // windowed, no audio, every frame captured
};

// One run of the engine, whichever program runs it: the GL context (a window
// or offscreen), the process-wide engine objects (device, shader library and
// its stubs, the engine program set), the render targets, the loading screen
// and the demo production. Each program takes the steps it needs in the
// order below; the session owns what they make and releases all of it once,
// in ShutDown (or when it goes, if nothing shut it down), GPU objects while
// the context is still current. Only the session starts and shuts down the
// engine.
class EngineSession {
public:
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // The context. False when none could be made; the caller says what that
    // means for its run.
    bool OpenWindow(Platform::WindowMode mode, int width, int height, const char* title);
    // Without a display (see OpenOffscreenContext).
    bool OpenOffscreen(int width, int height, const char* title, const std::function<void(bool)>& quiet = {});

    // Creates the device, the shader library (EngineStartup) and sets the
    // device's render state. The device checks for OpenGL 4.5 itself: an
    // older context is reported there and the run goes on.
    void StartEngine();
    // The engine's stubs into the library; before CreateEnginePrograms.
    void LoadShaders();
    // The shader library alone, with the engine's stubs under folder, for
    // reading what the stubs declare without a GL context or a device
    // (lumo-check --classes): a stub is text, and a node made without a
    // device makes no GPU object. A library that exists already (a test's)
    // is used as it is. The session releases what it made here when it goes,
    // without touching the platform.
    void LoadStubsWithoutContext(const std::string& folder);
    // The engine program set from the library's stubs; false after saying so
    // when a stub is missing.
    bool CreateEnginePrograms();
    // The render targets (see RenderTargets); false when the driver could
    // not make them, which the caller reports in its own terms.
    bool CreateRenderTargets(Vec2 size, bool video, Vec2 videoSize = RenderTargets::VideoSize);
    // loading.lumo drawn once at beat 0 into the targets (DrawLoadingScreen);
    // show also presents it and swaps it onto the window. False after an
    // Error when there is no loading screen.
    bool DrawLoadingScreen(bool show);
    // demo.lumo read, loaded and prepared (PrepareDemoProduction).
    bool LoadDemo(const char* consequence = "the demo cannot play");

    // The player's start-up, which lumo-profile shares in video mode: the
    // window, afterWindow (the player's audio), the engine, afterEngine (the
    // player's live reload, before any stub is read), the stubs and the
    // engine programs, the render targets at the window's size, the loading
    // screen shown, the demo. False after the failure was logged; ExitCode
    // then tells the exit code it calls for.
    struct PlayerStart {
        PlayerMode mode = PlayerMode::FullScreen;
        std::function<void()> afterWindow;
        std::function<void()> afterEngine;
    };
    bool StartPlayer(const PlayerStart& start);
    int ExitCode() const { return exitCode; }

    // Releases everything, in this order: the render targets, the engine
    // (program set, library, device), then afterEngine (the player stops its
    // audio here), the demo, the loading screen, the context and SDL (on
    // this thread: SDL_Quit also frees the per-thread state SDL keeps for
    // it). Runs once; a later call does nothing.
    void ShutDown(const std::function<void()>& afterEngine = {});

    // Handles at most one waiting window event; a close request or a stop
    // signal clears RunningFlag.
    void HandleWindowEvent();
    // The demo's movie for beatTime into the targets, presented; the time
    // callbacks have run.
    void ShowDemo(float beatTime);
    // A whole frame without the frame loop: RunFrame with ShowDemo; no swap.
    void DrawDemoFrame(float beatTime);

    // After the step that makes each.
    Platform::Window& Window() { return *window; }
    RenderTargets& Targets() { return *renderTargets; }
    DemoProduction& Demo() { return demo; }
    const DemoProduction& Demo() const { return demo; }

private:
    std::unique_ptr<Platform::Window> window;
    bool engineStarted = false;
    // Only the library, made by LoadStubsWithoutContext.
    bool stubLibraryMade = false;
    bool shutDown = false;
    int exitCode = 0;
    // Made once with the context's size; gone before the device.
    std::unique_ptr<RenderTargets> renderTargets;
    std::shared_ptr<Document> loadingDocument;
    DemoProduction demo;
};
