#pragma once

#include "platform/Platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Document;
class MovieNode;
class RenderTargets;

// Start-up steps the player shares with lumo-check, so that the checker
// refuses exactly what the player would refuse, with the same messages.

// The folder of the engine's shader stubs, below the working folder.
constexpr const char* EngineStubFolder = "engine/main/";

// The text of a document file, up to its first 0 byte (it is handed on as a
// C string); empty after "The demo cannot start without <path>" when the
// file cannot be read or is over DocumentLimits::MaxDocumentBytes.
std::optional<std::string> ReadDocumentFile(const char* path);

// A GL context without a display, for the tools (lumo-check, lumo-render):
// SDL's offscreen driver (EGL on Mesa), or a hidden window when the offscreen
// driver cannot make one. The driver asked for by SDL_VIDEODRIVER is left
// alone. quiet, when given, is told true while the offscreen attempt runs
// (what it logs when it fails is no fault of the production) and false after.
// Null, after logging why, when neither works.
std::unique_ptr<Platform::Window> OpenOffscreenContext(int width, int height, const char* title,
                                                       const std::function<void(bool)>& quiet = {});

// Reads and loads one document; null, after logging why, when there is none
// ("<path> holds no document: the demo cannot start" when it loads empty).
std::shared_ptr<Document> LoadDocumentFromFile(const char* path);

// Makes TheEngineProgramSet from the shader library. False, after saying so,
// when a stub it needs is missing (the library has named each one).
bool CreateEngineProgramSet();

// The loading screen's movie; null after an Error when the document has none.
std::shared_ptr<MovieNode> LoadingScreenMovie(const Document& loading);

// Reads loading.lumo and draws its movie once at beat 0 into targets, without
// updating the document first and outside any frame: no time callback runs
// for it. What it leaves in the targets is where the demo's first frame
// starts, so the player and lumo-render both draw it (only the player shows
// it). The document is handed back to be kept while the demo plays; null,
// after an Error, when there is none or it has no movie.
std::shared_ptr<Document> DrawLoadingScreen(RenderTargets& targets);

// What the frame loop needs of the demo document: its movie, tempo and
// length. Empty, after an Error for each fault, when the player could not
// play it: no movie, no properties, a tempo that is not above 0 or not
// finite, a movie without an end, or one that plays longer than
// TimelineLimits::MaxPlaySeconds at its tempo. Each Error ends with
// consequence.
struct DemoTiming {
    std::shared_ptr<MovieNode> movie;
    float bpm = 0.0f;
    float beatsPerSecond = 0.0f;
    float playLength = 0.0f; // beats
};
std::optional<DemoTiming> ReadDemoTiming(const Document& demo,
                                         const char* consequence = "the demo cannot play");
