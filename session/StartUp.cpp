/*
 * Start-up steps shared by the player and its tools: reading and loading document files, opening a
 * GL context without a display, making the engine's program set, drawing the loading screen and
 * checking the demo's timing. Each step logs its own reason and returns empty, null or false, so a
 * caller only tests the result and stops. ReadDemoTiming runs every check it can before giving up,
 * so one call may log several Errors.
 */
#include "session/StartUp.h"

#include "document/DocumentLimits.h"
#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/PropertiesNode.h"
#include "platform/PlatformEnvironment.h"
#include "render/EngineProgramSet.h"
#include "render/RenderTargets.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/LogPlace.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieNode.h"
#include "timeline/TimelineLimits.h"

#include <cmath>
#include <cstdlib>

std::optional<std::string> ReadDocumentFile(const char* path) {
    System::FileBuffer file = System::ReadFile(path, DocumentLimits::MaxDocumentBytes);
    if (!file) {
        LOG_ERROR("The demo cannot start without %s", path);
        return std::nullopt;
    }
    // The buffer becomes a string as a C string, so the text ends at its first 0 byte.
    return std::string(file.data.get());
}

std::unique_ptr<Platform::Window> OpenOffscreenContext(int width, int height, const char* title,
                                                       const std::function<void(bool)>& quiet) {
    // When SDL_VIDEODRIVER is already set, only the plain hidden-window attempt runs, with the
    // driver it names.
    const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen) {
        // The variable is set only around this one Create call and unset afterwards, so later
        // windows in the process use the default driver.
        Platform::SetEnvironment("SDL_VIDEODRIVER", "offscreen");
        if (quiet) {
            quiet(true);
        }
        std::unique_ptr<Platform::Window> window =
            Platform::Window::Create(Platform::WindowMode::Hidden, width, height, title);
        if (quiet) {
            quiet(false);
        }
        Platform::UnsetEnvironment("SDL_VIDEODRIVER");
        if (window) {
            return window;
        }
    }
    // Reached when the driver was chosen from outside or the offscreen attempt made no window; a
    // null result here means neither attempt worked.
    return Platform::Window::Create(Platform::WindowMode::Hidden, width, height, title);
}

std::shared_ptr<Document> LoadDocumentFromFile(const char* path) {
    std::optional<std::string> text = ReadDocumentFile(path);
    if (!text) {
        return nullptr;
    }
    std::shared_ptr<Document> document = LoadDocument(*text);
    if (!document) {
        LOG_ERROR("%s holds no document: the demo cannot start", path);
    }
    return document;
}

bool CreateEngineProgramSet() {
    // Any earlier set is replaced. The global keeps the new set even when it is incomplete, so
    // callers must go by the return value.
    TheEngineProgramSet = std::make_unique<EngineProgramSet>();
    if (!TheEngineProgramSet->IsComplete()) {
        // The library has named each missing stub file already.
        LOG_INFO("The engine's own shader stubs are incomplete: the demo cannot start");
        return false;
    }
    return true;
}

std::shared_ptr<MovieNode> LoadingScreenMovie(const Document& loading) {
    auto movie = std::dynamic_pointer_cast<MovieNode>(loading.movie.GetNode());
    if (!movie) {
        LOG_ERROR("loading.lumo has no \"movie\" node: the demo cannot start");
    }
    return movie;
}

std::shared_ptr<Document> DrawLoadingScreen(RenderTargets& targets) {
    std::shared_ptr<Document> loading = LoadDocumentFromFile("loading.lumo");
    if (!loading) {
        return nullptr;
    }
    std::shared_ptr<MovieNode> movie = LoadingScreenMovie(*loading);
    if (!movie) {
        return nullptr;
    }
    // Beat 0, with no update before it: the targets keep this image as the start of the demo's
    // first frame.
    movie->Render(targets, 0.0f);
    return loading;
}

std::optional<DemoTiming> ReadDemoTiming(const Document& demo, const char* consequence) {
    DemoTiming timing;
    timing.movie = std::dynamic_pointer_cast<MovieNode>(demo.movie.GetNode());
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(demo.properties.GetNode());
    // Both node checks run before returning, so a document missing both nodes logs two Errors.
    bool playable = true;
    if (!timing.movie) {
        LOG_ERROR("demo.lumo has no \"movie\" node: %s", consequence);
        playable = false;
    }
    if (!properties) {
        LOG_ERROR("demo.lumo has no \"properties\" node: %s", consequence);
        playable = false;
    }
    if (!playable) {
        return std::nullopt;
    }
    timing.bpm = properties->bpm.GetValue();
    // Time would stand still or run backwards, and a video capture would
    // write frames forever.
    if (!(timing.bpm > 0.0f) || !std::isfinite(timing.bpm)) {
        // The scope makes the properties node the place of the Error logged inside it.
        LogPlaceScope place({.node = properties.get()});
        LOG_ERROR("demo.lumo has a tempo of %g BPM: %s at a tempo that is not above 0",
                  static_cast<double>(timing.bpm), consequence);
        return std::nullopt;
    }
    timing.beatsPerSecond = BeatsPerSecond(timing.bpm);
    timing.playLength = timing.movie->GetLength();
    // Tested before the seconds are worked out: NaN compares false with the limit, and infinity
    // would get the 24-hour message instead of this one.
    if (!std::isfinite(timing.playLength)) {
        LogPlaceScope place({.node = timing.movie.get()});
        LOG_ERROR("demo.lumo's movie is %g beats long: %s a movie without an end",
                  static_cast<double>(timing.playLength), consequence);
        return std::nullopt;
    }
    // Worked in double, e.g. a 1200-beat movie at 120 BPM (2 beats per second) plays 600 seconds.
    const double seconds =
        static_cast<double>(timing.playLength) / static_cast<double>(timing.beatsPerSecond);
    if (seconds > TimelineLimits::MaxPlaySeconds) {
        LogPlaceScope place({.node = timing.movie.get()});
        LOG_ERROR("demo.lumo's movie is %g beats long, %g seconds at %g BPM, over the limit of %g seconds "
                  "(24 hours): %s",
                  static_cast<double>(timing.playLength), seconds, static_cast<double>(timing.bpm),
                  TimelineLimits::MaxPlaySeconds, consequence);
        return std::nullopt;
    }
    return timing;
}
