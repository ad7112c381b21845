#include "programs/check/Checker.h"

#include "document/JSONDeserializer.h"
#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "graph/Node.h"
#include "programs/check/DocumentTable.h"
#include "programs/check/FindingCollector.h"
#include "render/EngineProgramSet.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "session/DemoProduction.h"
#include "session/EngineSession.h"
#include "session/NumberOption.h"
#include "session/StartUp.h"
#include "shaders/ShaderLibrary.h"
#include "system/Interruption.h"
#include "system/Log.h"
#include "system/LogPlace.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <filesystem>
#include <memory>
#include <set>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr const char* EngineSource = "engine/main";

// The size of the checker's context and of what it draws: the player's
// 1280 x 720 window scaled down, so frames cost little.
constexpr int ContextWidth = 320;
constexpr int ContextHeight = 180;

// True, with the signal noted in the report, once the check is to stop.
bool Interrupted(CheckReport& report) {
    report.interruptedBy = InterruptionSignal();
    return report.interruptedBy != 0;
}

// Stubs the engine needs beyond the program set's: every "Solid Material"
// is wired to them.
constexpr const char* SolidMaterialStubs[] = {"material/solid/solidPass-vertex",
                                              "material/solid/solidPass-fragment"};

// A document read, loaded and brought up to date, as the player does after
// loading; null when there is none (logged).
struct LoadedDocument {
    std::shared_ptr<Document> root;
    std::vector<std::shared_ptr<Node>> nodes;
    // Names the nodes of later findings about the document.
    std::unordered_map<const void*, int64_t> ids;
    DocumentTable table;
};

// Stops between node updates once the check is interrupted.
LoadedDocument CheckDocument(const char* name, FindingCollector& collector, CheckReport& report) {
    LoadedDocument loaded;
    collector.source = name;
    std::optional<std::string> text = ReadDocumentFile(name);
    if (!text) {
        collector.Resolve({}, {}, report.findings);
        return loaded;
    }
    loaded.table = DocumentTable::Read(*text);
    const DocumentTable& table = loaded.table;
    for (const auto& [className, count] : table.classes) {
        report.classes[className] += count;
    }
    std::unordered_map<const void*, int64_t>& ids = loaded.ids;
    {
        JSONDeserializer loader(*text);
        loader.ForEachNode([&](int32_t id, const std::shared_ptr<Node>& node) { ids[node.get()] = id; });
        loaded.root = loader.GetDocument();
    }
    if (!loaded.root) {
        LOG_ERROR("%s holds no document: the demo cannot start", name);
        collector.Resolve(ids, table, report.findings);
        return loaded;
    }
    // As the player loads it, but read through the loader here so that
    // findings can name each node by its id.
    UpdateReachedNodes(loaded.root, loaded.nodes, [] { return InterruptionSignal() != 0; });
    std::set<const void*> reached;
    for (const std::shared_ptr<Node>& node : loaded.nodes) {
        reached.insert(node.get());
    }
    std::set<int64_t> unreached;
    for (const auto& [node, id] : ids) {
        if (!reached.count(node)) {
            unreached.insert(id);
        }
    }
    for (int64_t id : unreached) {
        LogPlaceScope place({.documentId = id});
        LOG_WARNING("Node %lld is not reached from the root \"Document\": it is dropped at load",
                    static_cast<long long>(id));
    }
    collector.Resolve(ids, table, report.findings);
    return loaded;
}

void UpdatePass(const std::shared_ptr<Pass>& pass) {
    if (pass) {
        pass->Update();
    }
}

// A whole number from 0 to MaxCheckFrames, nothing else.
bool ReadFrameCount(const char* text, int& count) {
    const std::optional<int> value = ReadWholeNumber(text, 0, MaxCheckFrames);
    if (!value) {
        return false;
    }
    count = *value;
    return true;
}

// What the checks keep until the engine shuts down.
struct CheckedProduction {
    LoadedDocument loading;
    LoadedDocument demo;
    std::shared_ptr<MovieNode> loadingMovie;
    std::optional<DemoTiming> timing;
};

// demo.mp3 as the player opens it. A missing file only means silence; one
// the player would not play (not a regular file, not decodable, a sample
// rate that changes) is an Error, and music that ends more than a video
// frame before the film a Warning.
void CheckMusic(const std::optional<DemoTiming>& timing, FindingCollector& collector, CheckReport& report) {
    collector.source = MusicFile;
    collector.asErrors = true;
    std::unique_ptr<Platform::MusicStream> music = Platform::MusicStream::Open(MusicFile);
    const bool refused = collector.HasProblems();
    collector.asErrors = false;
    if (!music) {
        report.music = refused ? MusicCheck::Refused : MusicCheck::Missing;
        collector.Resolve({}, {}, report.findings);
        return;
    }
    const double seconds = music->Length();
    float first[2 * 1024];
    if (seconds <= 0.0 || music->Read(first, 1024) == 0) {
        LOG_ERROR("%s holds no audio that decodes: the demo plays silent", MusicFile);
        report.music = MusicCheck::Refused;
        collector.Resolve({}, {}, report.findings);
        return;
    }
    report.music = MusicCheck::Playable;
    report.musicSeconds = seconds;
    if (timing) {
        const double film =
            static_cast<double>(timing->playLength) / static_cast<double>(timing->beatsPerSecond);
        if (seconds + 1.0 / 60.0 < film) {
            LOG_WARNING("%s is %.2f s long, shorter than the film's %.2f s: the last %.2f s are silent",
                        MusicFile, seconds, film, film - seconds);
        }
    }
    collector.Resolve({}, {}, report.findings);
}

// Count beats from 0 to length, evenly spaced; one frame is beat 0.
std::vector<float> FrameBeats(int count, float length) {
    std::vector<float> beats;
    for (int i = 0; i < count; ++i) {
        beats.push_back(count == 1 ? 0.0f : length * static_cast<float>(i) / static_cast<float>(count - 1));
    }
    return beats;
}

bool SameFinding(const Finding& a, const Finding& b) {
    return a.level == b.level && a.source == b.source && a.message == b.message &&
           (a.node ? a.node->id : -1) == (b.node ? b.node->id : -1) && a.stub == b.stub && a.line == b.line;
}

// Draws one frame as the frame loop does; what it logs becomes findings at
// its beat, each only the first time it is met.
void DrawCheckFrame(MovieNode& movie, RenderTargets& targets, float beat, const LoadedDocument& document,
                    size_t firstOfStep, FindingCollector& collector, CheckReport& report) {
    DrawMovieFrame(movie, targets, beat);
    std::vector<Finding> met;
    collector.Resolve(document.ids, document.table, met);
    for (Finding& finding : met) {
        bool seen = false;
        for (size_t i = firstOfStep; i < report.findings.size() && !seen; ++i) {
            seen = SameFinding(report.findings[i], finding);
        }
        if (!seen) {
            finding.beat = beat;
            report.findings.push_back(std::move(finding));
        }
    }
}

// The loading screen once at beat 0, as the player shows it, then the demo's
// frames; stops between frames once interrupted.
void DrawCheckFrames(int frames, EngineSession& session, FindingCollector& collector,
                     CheckedProduction& production, CheckReport& report) {
    if (frames <= 0 || !TheEngineProgramSet || (!production.loadingMovie && !production.timing)) {
        return;
    }
    const Platform::Window& window = session.Window();
    session.CreateRenderTargets(Vec2(static_cast<float>(window.Width()), static_cast<float>(window.Height())),
                                false);
    RenderTargets& targets = session.Targets();
    const size_t firstOfStep = report.findings.size();
    if (production.loadingMovie) {
        collector.source = "loading.lumo";
        DrawCheckFrame(*production.loadingMovie, targets, 0.0f, production.loading, firstOfStep, collector,
                       report);
    }
    if (!production.timing) {
        return;
    }
    collector.source = "demo.lumo";
    for (float beat : FrameBeats(frames, production.timing->playLength)) {
        if (Interrupted(report)) {
            return;
        }
        DrawCheckFrame(*production.timing->movie, targets, beat, production.demo, firstOfStep, collector,
                       report);
        report.frameBeats.push_back(beat);
    }
}

// Each step as the player starts: the engine's stubs and programs, the two
// documents, the music, then frames drawn. Returns early once interrupted.
void RunCheckSteps(int frames, EngineSession& session, FindingCollector& collector,
                   CheckedProduction& production, CheckReport& report) {
    if (Interrupted(report)) {
        return;
    }
    session.LoadShaders();
    for (const char* key : SolidMaterialStubs) {
        if (!TheShaderLibrary->Contains(key)) {
            TheShaderLibrary->Get(key); // names the missing file
        }
    }
    if (session.CreateEnginePrograms()) {
        EngineProgramSet& set = *TheEngineProgramSet;
        for (const std::shared_ptr<Pass>& pass :
             {set.shadowPass, set.blurHorizontalFirstPass, set.blurHorizontalPass, set.blurVerticalPass,
              set.blurBlendPass, set.depthOfFieldPass, set.fluidCurlPass, set.fluidVorticityPass,
              set.fluidDivergencePass, set.fluidFadeoutPass, set.fluidPressurePass,
              set.fluidGradientSubtractPass, set.fluidAdvectionPass}) {
            UpdatePass(pass);
        }
    }
    collector.Resolve({}, {}, report.findings);
    if (Interrupted(report)) {
        return;
    }

    production.loading = CheckDocument("loading.lumo", collector, report);
    if (production.loading.root) {
        production.loadingMovie = LoadingScreenMovie(*production.loading.root);
        collector.Resolve(production.loading.ids, production.loading.table, report.findings);
    }
    if (Interrupted(report)) {
        return;
    }
    production.demo = CheckDocument("demo.lumo", collector, report);
    if (production.demo.root && !Interrupted(report)) {
        production.timing = ReadDemoTiming(*production.demo.root);
        if (production.timing) {
            report.bpm = production.timing->bpm;
            report.lengthBeats = production.timing->playLength;
            for (int track = 0; track < MovieNode::TrackCount; ++track) {
                report.clipsPerTrack[static_cast<size_t>(track)] = static_cast<int>(
                    production.timing->movie->GetTracks()[static_cast<size_t>(track)].size());
            }
        }
        collector.Resolve(production.demo.ids, production.demo.table, report.findings);
    }
    if (Interrupted(report)) {
        return;
    }
    CheckMusic(production.timing, collector, report);
    if (Interrupted(report)) {
        return;
    }
    DrawCheckFrames(frames, session, collector, production, report);
}

} // namespace

CheckReport CheckProduction(const std::string& folder, int frames) {
    CheckReport report;
    report.folder = folder;
    FindingCollector collector;
    collector.source = EngineSource;
    FolderScope inside(folder);
    if (!inside.Entered()) {
        LOG_ERROR("Cannot enter the folder %s", folder.c_str());
        collector.Resolve({}, {}, report.findings);
        return report;
    }
    EngineSession session;
    if (!session.OpenOffscreen(ContextWidth, ContextHeight, "lumo-check",
                               [&](bool quiet) { collector.muted = quiet; })) {
        LOG_ERROR("No OpenGL context: nothing can be compiled");
        collector.Resolve({}, {}, report.findings);
        session.ShutDown();
        return report;
    }
    session.StartEngine();
    CheckedProduction production;
    RunCheckSteps(frames, session, collector, production, report);

    // As the player shuts down: GPU objects go while the context is current,
    // the render targets' through the device; the checked documents once the
    // engine is down, and what their going logs is a finding too.
    session.ShutDown([&] {
        production = {};
        collector.Resolve({}, {}, report.findings);
    });
    Interrupted(report);
    return report;
}

int RunCheck(int argc, char** argv) {
    std::string folder = ".";
    bool json = false;
    bool folderGiven = false;
    int frames = DefaultCheckFrames;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            json = true;
        } else if (argument == "--frames" && i + 1 < argc && ReadFrameCount(argv[i + 1], frames)) {
            ++i;
        } else if (!argument.starts_with("--") && !folderGiven) {
            folder = argument;
            folderGiven = true;
        } else {
            std::fprintf(stderr, "usage: lumo-check [folder] [--json] [--frames N], N from 0 to %d\n",
                         MaxCheckFrames);
            return 2;
        }
    }
    InterruptionHandlers handlers;
    CheckReport report = CheckProduction(folder, frames);
    if (json) {
        WriteJson(report, stdout);
    } else {
        WriteText(report, stdout);
    }
    if (report.interruptedBy != 0) {
        std::fprintf(stderr, "lumo-check: interrupted by %s\n", SignalName(report.interruptedBy));
        return 128 + report.interruptedBy;
    }
    return report.Count(LogLevel::Error) > 0 ? 1 : 0;
}
