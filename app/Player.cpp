#include "app/Player.h"

#include "app/Engine.h"
#include "document/LoadDocument.h"
#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "graph/PropertiesNode.h"
#include "render/EngineProgramSet.h"
#include "render/RenderTargets.h"
#include "shaders/ShaderFolder.h"
#include "system/File.h"
#include "system/Log.h"
#include "timeline/MovieNode.h"

#include <utility>

namespace {
constexpr int WindowWidth = 1280;
constexpr int WindowHeight = 720;
constexpr const char* WindowTitle = "Ombrel demo";

// Until a node class builds movies no document can hold one, so a missing
// movie is not the document's fault and the run ends without an error.
bool MoviesAreBuilt() {
    return NodeRegistry::Instance().FindByName("Movie") != nullptr;
}
} // namespace

int RunPlayer(int argc, char** argv) {
    Logger::Instance().AddSink(DebugOutputSink());
    Player player(ParseOptions(argc, argv));
    return player.Run();
}

Player::Player(const PlayerOptions& options) : options(options) {}

Player::~Player() = default;

int Player::Run() {
    if (StartUp()) {
        FrameLoopSettings settings;
        settings.video = options.video;
        settings.beatsPerSecond = beatsPerSecond;
        settings.playLength = playLength;
        RunFrameLoop(*this, settings);
    }
    ShutDown();
    return 0;
}

bool Player::StartUp() {
    if (!OpenWindow()) {
        return false;
    }
    StartImageEncoder();
    if (!options.video) {
        StartAudio();
    }
    StartEngine();
    LoadShaders();
    if (!CreateEnginePrograms()) {
        return false;
    }
    CreateRenderTargets();
    if (!ShowLoadingScreen()) {
        return false;
    }
    if (!LoadDemo()) {
        return false;
    }
    if (!options.video) {
        StartMusic();
    }
    AllocateCaptureBuffers();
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

void Player::StartImageEncoder() {
    // Connect (video capture): set up the JPEG encoder here, in every mode.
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
    LoadShaderFolder("engine/main/");
}

// Must follow LoadShaders: the set is built from the library's stubs.
bool Player::CreateEnginePrograms() {
    TheEngineProgramSet = std::make_unique<EngineProgramSet>();
    if (!TheEngineProgramSet->IsComplete()) {
        // The library has named each missing stub file already.
        LOG_INFO("The engine's own shader stubs are incomplete: the demo cannot start");
        return false;
    }
    return true;
}

void Player::CreateRenderTargets() {
    renderTargets = std::make_unique<RenderTargets>(
        Vec2(static_cast<float>(renderWidth), static_cast<float>(renderHeight)), options.video);
}

bool Player::ShowLoadingScreen() {
    loadingDocument = LoadDocumentFile("loading.lumo");
    if (!loadingDocument) {
        return false;
    }
    std::shared_ptr<MovieNode> loadingMovie =
        std::dynamic_pointer_cast<MovieNode>(loadingDocument->movie.GetNode());
    if (!loadingMovie && MoviesAreBuilt()) {
        LOG_ERROR("loading.lumo has no \"movie\" node: the demo cannot start");
        return false;
    }
    // Connect (movie): if there is a loadingMovie, render it once at beat 0
    // into the render-target set, without updating the document first, then
    // SwapBuffers().
    return true;
}

bool Player::LoadDemo() {
    demoDocument = LoadDocumentFile("demo.lumo");
    if (!demoDocument) {
        return false;
    }
    CollectNodes(demoDocument, demoNodes);
    for (const std::shared_ptr<Node>& node : demoNodes) {
        node->Update();
    }

    movie = std::dynamic_pointer_cast<MovieNode>(demoDocument->movie.GetNode());
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(demoDocument->properties.GetNode());
    bool playable = true;
    if (!movie && MoviesAreBuilt()) {
        LOG_ERROR("demo.lumo has no \"movie\" node: the demo cannot play");
        playable = false;
    }
    if (!properties) {
        LOG_ERROR("demo.lumo has no \"properties\" node: the demo cannot play");
        playable = false;
    }
    if (!playable) {
        return false;
    }
    float bpm = properties->bpm.GetValue();
    beatsPerSecond = BeatsPerSecond(bpm);
    if (!movie) {
        LOG_INFO("demo.lumo is loaded (%g BPM), but the movie cannot play yet: no node class builds movies",
                 static_cast<double>(bpm));
        return false;
    }
    // Connect (movie): playLength = movie->GetLength().
    return true;
}

void Player::StartMusic() {
    audio->Play();
}

// The capture size is the render-target set's render size: in video mode
// 1920 x 1080 whatever the window size.
void Player::AllocateCaptureBuffers() {
    int width = static_cast<int>(renderTargets->GetSize().x);
    int height = static_cast<int>(renderTargets->GetSize().y);
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    captureImage.assign(bytes, 0);
    captureFlipped.assign(bytes, 0);
}

// Documents and nodes go after the device while
// the GL context is still current, so their GPU objects are freed through it.
// SDL goes last, on this thread: SDL_Quit also frees the per-thread state
// (error text) SDL keeps for the player thread, which nothing else releases.
void Player::ShutDown() {
    // Its framebuffers are deleted through the device.
    renderTargets.reset();
    if (engineStarted) {
        EngineShutdown();
    }
    if (audio) {
        audio->Shutdown();
        audio.reset();
    }
    captureImage = {};
    captureFlipped = {};
    movie.reset();
    demoNodes.clear();
    demoDocument.reset();
    loadingDocument.reset();
    window.reset();
    Platform::Quit();
}

std::shared_ptr<Document> Player::LoadDocumentFile(const char* path) {
    System::FileBuffer file = System::ReadFile(path);
    if (!file) {
        LOG_ERROR("The demo cannot start without %s", path);
        return nullptr;
    }
    // The document is text: it ends at the first 0 byte, like the C string it
    // is handed on as.
    std::shared_ptr<Document> document = LoadDocument(std::string(file.data.get()));
    if (!document) {
        LOG_ERROR("%s holds no document: the demo cannot start", path);
    }
    return document;
}

void Player::HandleOneEvent() {
    if (!window->PumpOneEvent()) {
        RunningFlag = false;
    }
}

bool Player::EscapePressed() {
    return window->EscapePressed();
}

uint32_t Player::Milliseconds() {
    return Platform::Milliseconds();
}

void Player::RenderFrame(float beatTime, uint32_t frameCounter) {
    // Connect (movie): movie->Render(renderTargets, beatTime).
    renderTargets->Present();
    // Connect (video capture): in video mode, capture the frame under
    // frameCounter into captureImage / captureFlipped.
    (void)beatTime;
    (void)frameCounter;
}

void Player::SwapBuffers() {
    window->SwapBuffers();
}
