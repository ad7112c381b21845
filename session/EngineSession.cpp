/*
 * Runs one engine session's steps (context, engine globals, shaders, programs, render targets,
 * loading screen, demo), each storing what it makes in the session. StartPlayer chains them for
 * the player and stops at the first failure. The flags engineStarted, stubLibraryMade and shutDown
 * record what exists, so that ShutDown and the destructor release each thing once, with the device
 * gone before the window and the platform.
 */
#include "session/EngineSession.h"

#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "session/Engine.h"
#include "session/FrameLoop.h"
#include "session/StartUp.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"
#include "system/Interruption.h"
#include "system/Log.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

EngineSession::EngineSession() = default;

EngineSession::~EngineSession() {
    // A session that made nothing leaves SDL alone.
    if (!shutDown && (window || engineStarted)) {
        ShutDown();
    } else if (stubLibraryMade) {
        EngineShutdown();
    }
}

bool EngineSession::OpenWindow(Platform::WindowMode mode, int width, int height, const char* title) {
    window = Platform::Window::Create(mode, width, height, title);
    return window != nullptr;
}

bool EngineSession::OpenOffscreen(int width, int height, const char* title,
                                  const std::function<void(bool)>& quiet) {
    window = OpenOffscreenContext(width, height, title, quiet);
    return window != nullptr;
}

void EngineSession::StartEngine() {
    EngineStartup();
    engineStarted = true;
    // TheDevice is only set by EngineStartup, so this call must come after it.
    TheDevice->ResetRenderState();
}

void EngineSession::LoadShaders() {
    LoadShaderFolder(EngineStubFolder);
}

void EngineSession::LoadStubsWithoutContext(const std::string& folder) {
    if (TheShaderLibrary) {
        // A library made elsewhere is used as it is, its stubs not reloaded; stubLibraryMade stays
        // false, so this session never destroys it.
        return;
    }
    StubLibraryStartup();
    stubLibraryMade = true;
    // A folder such as "shaders" becomes "shaders/" followed by EngineStubFolder; one already
    // ending in a slash is used unchanged.
    LoadShaderFolder((folder.ends_with('/') ? folder : folder + "/") + EngineStubFolder);
}

bool EngineSession::CreateEnginePrograms() {
    return CreateEngineProgramSet();
}

bool EngineSession::CreateRenderTargets(Vec2 size, bool video, Vec2 videoSize) {
    renderTargets = std::make_unique<RenderTargets>(size, video, videoSize);
    return renderTargets->Made();
}

bool EngineSession::DrawLoadingScreen(bool show) {
    // The session keeps the loading document until ShutDown; a failure stores null over any
    // earlier one.
    loadingDocument = ::DrawLoadingScreen(*renderTargets);
    if (!loadingDocument) {
        return false;
    }
    if (show) {
        // Presenting it makes it visible in video mode too, where it is drawn
        // offscreen.
        renderTargets->Present();
        window->SwapBuffers();
    }
    return true;
}

bool EngineSession::LoadDemo(const char* consequence) {
    return PrepareDemoProduction(LoadDocumentFromFile("demo.lumo"), consequence, demo);
}

bool EngineSession::StartPlayer(const PlayerStart& start) {
    // Windowed and video modes get a titled window; full screen a
    // borderless desktop-sized one without cursor. Either way the render
    // size is the window's size.
    const bool windowed = start.mode != PlayerMode::FullScreen;
    if (!OpenWindow(windowed ? Platform::WindowMode::Windowed : Platform::WindowMode::FullScreen,
                    PlayerWindowWidth, PlayerWindowHeight, PlayerWindowTitle)) {
        LOG_ERROR("The demo cannot start without a window");
        return false;
    }
    if (start.afterWindow) {
        start.afterWindow();
    }
    StartEngine();
    if (start.afterEngine) {
        start.afterEngine();
    }
    LoadShaders();
    if (!CreateEnginePrograms()) {
        return false;
    }
    // Without its targets the demo would play as black frames (a capture
    // would write them): the run is refused instead, the targets having
    // named the driver's limits.
    const bool video = start.mode == PlayerMode::Video;
    const Vec2 windowSize(static_cast<float>(window->Width()), static_cast<float>(window->Height()));
    // videoSize keeps its default RenderTargets::VideoSize, which is also the size the error names
    // in video mode.
    if (!CreateRenderTargets(windowSize, video)) {
        const Vec2 size = video ? RenderTargets::VideoSize : windowSize;
        LOG_ERROR("No render targets of %g x %g: the demo cannot play", static_cast<double>(size.x),
                  static_cast<double>(size.y));
        // Of the failures in this method, only this one sets exitCode; the others leave it at 0.
        exitCode = 1;
        return false;
    }
    if (!DrawLoadingScreen(true)) {
        return false;
    }
    return LoadDemo();
}

void EngineSession::ShutDown(const std::function<void()>& afterEngine) {
    if (shutDown) {
        return;
    }
    shutDown = true;
    // Its framebuffers are deleted through the device.
    renderTargets.reset();
    if (engineStarted || stubLibraryMade) {
        EngineShutdown();
        engineStarted = false;
        stubLibraryMade = false;
    }
    if (afterEngine) {
        afterEngine();
    }
    demo.Release();
    loadingDocument.reset();
    window.reset();
    Platform::Quit();
}

void EngineSession::HandleWindowEvent() {
    // A false PumpOneEvent or any nonzero interruption signal ends the run; otherwise RunningFlag
    // is left as it was.
    if (!window->PumpOneEvent() || InterruptionSignal() != 0) {
        RunningFlag = false;
    }
}

void EngineSession::ShowDemo(float beatTime) {
    // Both the movie and the render targets are dereferenced directly, so LoadDemo and
    // CreateRenderTargets must have succeeded first.
    demo.movie->Render(*renderTargets, beatTime);
    renderTargets->Present();
}

void EngineSession::DrawDemoFrame(float beatTime) {
    RunFrame(beatTime, [&] { ShowDemo(beatTime); });
}
