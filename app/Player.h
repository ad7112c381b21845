#pragma once

#include "app/FrameLoop.h"
#include "app/Options.h"
#include "app/Platform.h"
#include "app/VideoCapture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CaptureProgress;
class Document;
class MovieNode;
class Node;
class RenderTargets;

// The player's entry: adds the log sink, reads the options, then runs a Player.
// Returns 0 in every case.
int RunPlayer(int argc, char** argv);

// One run of the demo: start-up, frame loop, shut-down. The profiler
// (lumo-profile) goes through the same start-up and shut-down and draws the
// frames itself, so both measure and play the same thing.
class Player final : public FrameHost {
public:
    explicit Player(const PlayerOptions& options);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // StartUp, the frame loop, ShutDown. Returns the process exit code, always 0.
    int Run();

    // Opens the window, starts the engine, shows the loading screen and loads
    // the demo, in the order the mode needs. False stops the run after the
    // failure was logged; ShutDown is due in either case.
    bool StartUp();
    // Waits for the frames still being captured, then releases everything
    // StartUp made, GPU objects while the context is still current.
    void ShutDown();

    // Draws the demo's movie for beatTime and presents it (in video mode the
    // output image is scaled into the window); no capture, no swap.
    void DrawFrame(float beatTime);

    // After a successful StartUp.
    RenderTargets& Targets() { return *renderTargets; }
    MovieNode& Movie() { return *movie; }
    float PlayLength() const { return playLength; }
    float BeatsPerSecondOfDemo() const { return beatsPerSecond; }
    VideoCapture& Capture() { return capture; }

    // FrameHost
    void HandleOneEvent() override;
    bool EscapePressed() override;
    uint32_t Milliseconds() override;
    void RenderFrame(float beatTime, uint32_t frameCounter) override;
    void SwapBuffers() override;

private:
    // Start-up, in order.
    bool OpenWindow();
    void StartAudio();
    void StartEngine();
    void LoadShaders();
    bool CreateEnginePrograms();
    void CreateRenderTargets();
    bool ShowLoadingScreen();
    bool LoadDemo();
    void StartMusic();
    void AllocateCaptureBuffers();
    void StartProgressReport();

    // The text of a document file; empty after the read failure is logged.
    // Reads and loads one document; null, after logging why, when there is none.
    std::shared_ptr<Document> LoadDocumentFile(const char* path);

    PlayerOptions options;
    std::unique_ptr<Platform::Window> window;
    std::unique_ptr<Platform::Audio> audio; // real-time modes only
    bool engineStarted = false;
    int renderWidth = 0;
    int renderHeight = 0;
    // Made once at start-up with the window size; gone before the device.
    std::unique_ptr<RenderTargets> renderTargets;
    std::shared_ptr<Document> loadingDocument;
    std::shared_ptr<Document> demoDocument;
    // Every node the demo document reaches, inputs first, updated once at start.
    std::vector<std::shared_ptr<Node>> demoNodes;
    std::shared_ptr<MovieNode> movie; // the demo's
    float playLength = 0.0f;          // beats; from the demo's movie
    float beatsPerSecond = 0.0f;      // the demo's BPM / 60
    // Video mode: every frame goes to a JPEG file, with a progress line on
    // standard output.
    VideoCapture capture;
    std::unique_ptr<CaptureProgress> progress;
    uint32_t captureStartMs = 0;
};
