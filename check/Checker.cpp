/*
 * Checks a production folder the way the player starts it: it makes the folder current, opens a
 * hidden GL context, starts the engine, builds the engine's stubs and programs, loads and updates
 * loading.lumo and demo.lumo, opens the music and draws a few frames. FindingCollector is a log
 * sink for the whole run; it keeps every Warning and Error together with where the engine was, and
 * Resolve later turns these into findings named by the document's own node table. CheckProduction
 * gathers the findings and the demo's facts into a CheckReport, which WriteText or WriteJson
 * prints. RunCheck reads the arguments and picks the exit code. SIGINT and SIGTERM only set a
 * flag, and the steps check that flag between them.
 */
#include "check/Checker.h"

#include "document/JSONDeserializer.h"
#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "graph/Node.h"
#include "platform/Platform.h"
#include "player/Engine.h"
#include "player/StartUp.h"
#include "render/EngineProgramSet.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "system/Log.h"
#include "system/LogPlace.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// The source that findings carry while the engine's own stubs and programs are built;
// CheckProduction sets it before anything is logged, and later steps replace it.
constexpr const char* EngineSource = "engine/main";
// Opened by a relative name, so it is looked for in the production folder that CheckProduction
// makes current.
constexpr const char* MusicFile = "demo.mp3";

// The size of the checker's context and of what it draws: the player's
// 1280 x 720 window scaled down, so frames cost little.
constexpr int ContextWidth = 320;
constexpr int ContextHeight = 180;

// The signal that asked the check to stop; 0 while none has.
volatile std::sig_atomic_t interruption = 0;

// Writes only the volatile sig_atomic_t flag, which is all a handler may safely touch; the check
// sees it through Interrupted or a direct test and stops at its next step or frame.
void OnInterruption(int signal) {
    if (interruption != 0) {
        // The second one ends the check at once, as if nobody listened.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    interruption = signal;
}

// SDL would turn SIGINT and SIGTERM into a quit event the checker never
// reads; a handler of its own keeps SDL from installing one (SDL only takes
// signals nobody handles) and lets the check stop between its steps.
class InterruptionHandlers {
public:
    // Clears the flag so that a signal from an earlier run does not stop this one, and saves the
    // actions already in place so that the destructor can put them back.
    InterruptionHandlers() {
        interruption = 0;
        struct sigaction action {};
        action.sa_handler = &OnInterruption;
        sigemptyset(&action.sa_mask);
        // Libraries below (Mesa, SDL) are not all written for interrupted
        // system calls.
        action.sa_flags = SA_RESTART;
        // SIGINT and SIGTERM get the same action, and each one's previous action goes into the
        // matching slot of previous.
        for (size_t i = 0; i < 2; ++i) {
            sigaction(Signals[i], &action, &previous[i]);
        }
    }
    // Puts back the saved actions, so after the check the signals behave as they did before it.
    ~InterruptionHandlers() {
        for (size_t i = 0; i < 2; ++i) {
            sigaction(Signals[i], &previous[i], nullptr);
        }
    }
    InterruptionHandlers(const InterruptionHandlers&) = delete;
    InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

private:
    // The two signals handled, indexed in the same order as previous.
    static constexpr int Signals[2] = {SIGINT, SIGTERM};
    struct sigaction previous[2];
};

// True, with the signal noted in the report, once the check is to stop.
bool Interrupted(CheckReport& report) {
    // Copies the flag on every call, so the report holds the signal even when it arrived after the
    // last check made by a step, for example during shutdown.
    report.interruptedBy = static_cast<int>(interruption);
    return report.interruptedBy != 0;
}

const char* SignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

// Stubs the engine needs beyond the program set's: every "Solid Material"
// is wired to them.
constexpr const char* SolidMaterialStubs[] = {"material/solid/solidPass-vertex",
                                              "material/solid/solidPass-fragment"};

// Lines that only restate a failure whose cause was logged just before; they
// are findings only when nothing before them in the same source explains them.
constexpr const char* FollowUps[] = {
    "Vertex shader compilation failed.", "Fragment shader compilation failed.",
    "Missing shader compilation result.", "Shader source creation failed", "Can't build shader source."};

// A document's node objects by id as its text lists them (the last object of
// an id wins, as in the loader), read apart from the loader so that nodes it
// refuses or drops can still be named.
struct DocumentTable {
    // Assigning by id means a later object with the same id replaces the earlier one.
    std::unordered_map<int64_t, FindingNode> byId;
    // Counts every accepted object, duplicates of an id included, and std::map keeps the classes
    // in sorted order for both reports.
    std::map<std::string, int> classes;
};

// Text that does not parse, or that has no "nodes" array, gives an empty table; later findings
// then name their nodes by id alone.
DocumentTable ReadTable(const std::string& text) {
    DocumentTable table;
    rapidjson::Document dom;
    dom.Parse(text.c_str(), text.size());
    if (dom.HasParseError() || !dom.IsObject()) {
        return table;
    }
    auto nodes = dom.FindMember("nodes");
    if (nodes == dom.MemberEnd() || !nodes->value.IsArray()) {
        return table;
    }
    for (const rapidjson::Value& object : nodes->value.GetArray()) {
        if (!object.IsObject()) {
            continue;
        }
        // An object counts only when it has an integer "id" and a string "node"; "name" is
        // optional and stays empty without it.
        auto id = object.FindMember("id");
        auto nodeClass = object.FindMember("node");
        if (id == object.MemberEnd() || !id->value.IsInt() || nodeClass == object.MemberEnd() ||
            !nodeClass->value.IsString()) {
            continue;
        }
        FindingNode node;
        // IsInt accepts only values that fit in an int, so an object with a larger id is skipped.
        node.id = id->value.GetInt();
        node.className.assign(nodeClass->value.GetString(), nodeClass->value.GetStringLength());
        auto name = object.FindMember("name");
        if (name != object.MemberEnd() && name->value.IsString()) {
            node.name.assign(name->value.GetString(), name->value.GetStringLength());
        }
        ++table.classes[node.className];
        table.byId[node.id] = std::move(node);
    }
    return table;
}

// Strips "[Function():line]: " from a log line.
std::string MessageOf(const std::string& line) {
    // For example "[Load():42]: bad node" gives "bad node"; a line that does not start with '[' or
    // that lacks "]: " is returned whole.
    if (!line.empty() && line[0] == '[') {
        size_t end = line.find("]: ");
        if (end != std::string::npos) {
            return line.substr(end + 3);
        }
    }
    return line;
}

// "at byte N" in the loader's messages.
std::optional<uint64_t> ByteOffsetIn(const std::string& message) {
    // For example "parse error at byte 120" gives 120; when no digits follow the key, strtoull
    // consumes nothing and there is no offset.
    const std::string key = "at byte ";
    size_t at = message.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const char* digits = message.c_str() + at + key.size();
    char* end = nullptr;
    unsigned long long value = std::strtoull(digits, &end, 10);
    if (end == digits) {
        return std::nullopt;
    }
    return value;
}

// A log line at Warning or Error with where the engine was; node handles are
// only compared, never followed, once the line is written.
struct Pending {
    // Warnings stay Warnings unless the collector's asErrors is set when the line arrives.
    LogLevel level = LogLevel::Error;
    std::string source;
    // The handles of the place stack, from the innermost scope outward; only their addresses are
    // used, as keys into the id and stub maps.
    std::vector<const void*> nodes; // innermost first
    std::optional<int64_t> documentId;
    std::string stub;
    int line = 0;
    std::optional<uint64_t> byte;
    std::string message;
};

// One line of a compiler's log: "0:LINE(COLUMN): text" (Mesa).
bool ParseCompilerLine(std::string_view text, int& line, std::string& rest) {
    // Example: "0:12(5): error: foo" has its colon at 1, '(' at 4 and "): " at 6, so line becomes
    // 12 and rest becomes "error: foo". A line without these three marks in that order, or with
    // anything but digits between ':' and '(', is refused.
    size_t colon = text.find(':');
    size_t open = text.find('(');
    size_t close = text.find("): ");
    if (colon == std::string_view::npos || open == std::string_view::npos ||
        close == std::string_view::npos || !(colon < open && open < close)) {
        return false;
    }
    std::string number(text.substr(colon + 1, open - colon - 1));
    char* end = nullptr;
    long value = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0') {
        return false;
    }
    line = static_cast<int>(value);
    rest = std::string(text.substr(close + 3));
    return true;
}

// Registers itself as a log sink for as long as it lives, so its lifetime has to cover every step
// it should hear. Add turns each line into a Pending while the place stack is still live, and
// Resolve later turns the Pendings into Findings once the id tables are known.
class FindingCollector {
public:
    FindingCollector() { Logger::Instance().AddSink(Sink()); }
    ~FindingCollector() { Logger::Instance().RemoveSink(Sink()); }
    FindingCollector(const FindingCollector&) = delete;
    FindingCollector& operator=(const FindingCollector&) = delete;

    // Copied into each line as it arrives, so callers set it before each step whose lines should
    // carry that name.
    std::string source;
    // While set, every line is dropped, even Errors.
    bool muted = false;
    // Warnings count as Errors: what is met is a failure for the player
    // whatever level it was logged at.
    bool asErrors = false;

    // Names the pending findings' nodes by the loader's table and the
    // document's own; pending ones go into the report.
    void Resolve(const std::unordered_map<const void*, int64_t>& ids, const DocumentTable& table,
                 std::vector<Finding>& out) {
        // Library stubs are known by their handle; a handle found here names the stub by its
        // library key.
        std::unordered_map<const void*, std::string> stubKeys;
        if (TheShaderLibrary) {
            for (const auto& [key, stub] : TheShaderLibrary->GetStubs()) {
                stubKeys[stub.get()] = key;
            }
        }
        // A node missing from the document's table, for example because the text did not parse, is
        // still named by its id.
        auto named = [&](int64_t id) {
            auto found = table.byId.find(id);
            if (found != table.byId.end()) {
                return found->second;
            }
            FindingNode node;
            node.id = id;
            return node;
        };
        for (Pending& logged : pending) {
            Finding finding;
            finding.level = logged.level;
            finding.source = logged.source;
            finding.stub = logged.stub;
            finding.line = logged.line;
            finding.byte = logged.byte;
            finding.message = logged.message;
            std::vector<FindingNode> candidates;
            // Handles found in ids are document nodes and become candidates, innermost first. A
            // library stub fills the stub name only when no document node came before it and the
            // place stack gave no stub.
            for (const void* node : logged.nodes) {
                if (auto id = ids.find(node); id != ids.end()) {
                    candidates.push_back(named(id->second));
                } else if (auto key = stubKeys.find(node); key != stubKeys.end()) {
                    if (candidates.empty() && finding.stub.empty()) {
                        finding.stub = key->second;
                    }
                }
            }
            // The document id of the place stack comes after every handle, so it is the outermost
            // candidate.
            if (logged.documentId) {
                candidates.push_back(named(*logged.documentId));
            }
            // With a stub known, the innermost document node is where the stub was met, so it
            // becomes within and not node.
            if (!candidates.empty() && finding.stub.empty()) {
                finding.node = candidates[0];
            } else if (!candidates.empty()) {
                // A library stub met inside a document node's work.
                finding.within = candidates[0];
            }
            // within is the first later candidate with another id: for candidates with ids 7, 7,
            // 3, node is 7 and within is 3.
            for (size_t i = 1; i < candidates.size() && finding.node && !finding.within; ++i) {
                if (candidates[i].id != finding.node->id) {
                    finding.within = candidates[i];
                }
            }
            out.push_back(std::move(finding));
        }
        // Emptied, so the next Resolve reports only lines logged after this one.
        pending.clear();
    }

    // True when a line has been logged since the last Resolve; CheckMusic uses this to tell a
    // refused file from a missing one.
    bool HasProblems() const { return !pending.empty(); }

private:
    // The logger calls this with target set to the collector that registered itself.
    static void Record(void* target, const LogRecord& record) {
        static_cast<FindingCollector*>(target)->Add(record.level, LogTextToUtf8(record.text));
    }
    // Built the same way each time, so the sink removed in the destructor matches the one added in
    // the constructor.
    LogSink Sink() { return LogSink{this, &FindingCollector::Record}; }

    void Add(LogLevel level, const std::string& line) {
        if (muted || level == LogLevel::Info) {
            return;
        }
        Pending finding;
        finding.level = asErrors ? LogLevel::Error : level;
        finding.source = source;
        finding.message = MessageOf(line);
        finding.byte = ByteOffsetIn(finding.message);
        const char* stage = nullptr;
        // Walks the place stack from the innermost scope to the outermost. Every node is
        // collected, but for the document id, stub, line and stage only the innermost value set is
        // kept.
        for (size_t i = LogPlaces::Depth(); i-- > 0;) {
            const LogPlace& place = LogPlaces::At(i);
            if (place.node) {
                finding.nodes.push_back(place.node);
            }
            if (place.documentId != LogPlace::NoId && !finding.documentId) {
                finding.documentId = place.documentId;
            }
            if (place.stub && finding.stub.empty()) {
                finding.stub = place.stub;
            }
            if (place.line > 0 && finding.line == 0) {
                finding.line = place.line;
            }
            if (place.stage && !stage) {
                stage = place.stage;
            }
        }
        // A follow-up line is kept when its source has logged nothing before it, because then
        // nothing explains it; after any earlier problem in the same source it is dropped.
        for (const char* followUp : FollowUps) {
            if (finding.message == followUp && !sourcesWithProblems.count(source)) {
                break;
            }
            if (finding.message == followUp) {
                return;
            }
        }
        // Any line that is kept, follow-ups included, marks its source, so the follow-ups after it
        // are dropped.
        sourcesWithProblems.insert(source);
        // The innermost node tells which stub stopped the graph; when it is not a stub with
        // metadata, nothing is added.
        if (finding.message == "Incomplete shader graph." && !finding.nodes.empty()) {
            finding.message += OpenParameters(finding.nodes[0]);
        }
        // When a compiler log splits into lines that parse, those lines replace the whole message;
        // when none parse, the message is kept as one finding.
        if (stage && !finding.nodes.empty() && AddCompilerLines(finding, stage)) {
            return;
        }
        pending.push_back(std::move(finding));
    }

    // The builder stops at a stub's first parameter without a connection.
    static std::string OpenParameters(const void* place) {
        // The handles come from LogPlaces as Node pointers, so a cast back through Node finds out
        // whether this place was a stub.
        const auto* stub = dynamic_cast<const StubNode*>(static_cast<const Node*>(place));
        if (!stub || !stub->GetMetadata()) {
            return "";
        }
        // Reports only the first slot the loop meets that has no slot object or no node behind it.
        for (const auto& [parameter, slot] : stub->GetParamSlots()) {
            if (!slot || !slot->GetNode()) {
                return " Nothing is connected to parameter \"" + parameter->name + "\" of stub '" +
                       stub->GetMetadata()->name + "'.";
            }
        }
        return "";
    }

    // The driver's log of a stage that did not compile, one finding per
    // message, each on the stub and line its generated line came from.
    bool AddCompilerLines(const Pending& logged, const char* stage) {
        // The innermost node has to be a Pass that has built a source, since the line spans come
        // from that source.
        const auto* pass = dynamic_cast<const Pass*>(static_cast<const Node*>(logged.nodes[0]));
        if (!pass || !pass->GetSource()) {
            return false;
        }
        const ShaderSource& source = *pass->GetSource();
        const std::vector<SourceStubSpan>& spans =
            std::strcmp(stage, "vertex") == 0 ? source.vertexSpans : source.fragmentSpans;
        bool any = false;
        std::string_view text = logged.message;
        // Splits the log at '\n'; the last piece needs no newline, and lines that do not parse are
        // skipped.
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view one = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            int generatedLine = 0;
            std::string rest;
            if (!ParseCompilerLine(one, generatedLine, rest)) {
                continue;
            }
            // The copy keeps the source, level, document id and nodes of the log line; the line
            // number is cleared so that only a stub line found below is reported.
            Pending finding = logged;
            finding.message = std::string(stage) + " shader: " + rest;
            finding.line = 0;
            bool placed = false;
            for (const SourceStubSpan& span : spans) {
                if (generatedLine < span.firstLine || generatedLine >= span.firstLine + span.lineCount) {
                    continue;
                }
                // The span holds the stub weakly; an expired stub or one without metadata leaves
                // the line unplaced.
                std::shared_ptr<Node> stubNode = span.stub.lock();
                const auto* stub = dynamic_cast<const StubNode*>(stubNode.get());
                if (stub && stub->GetMetadata()) {
                    const std::vector<int>& lines = stub->GetMetadata()->codeLines;
                    size_t index = static_cast<size_t>(generatedLine - span.firstLine);
                    finding.line = index < lines.size() ? lines[index] : 0;
                    // Placed first, so Resolve sees the stub as the innermost place of this
                    // finding.
                    finding.nodes.insert(finding.nodes.begin(), stubNode.get());
                    placed = true;
                }
                // Stops at the first span that covers the line, whether or not its stub could be
                // placed.
                break;
            }
            if (!placed) {
                finding.message += " (line " + std::to_string(generatedLine) + " of the generated " + stage +
                                   " shader, outside every stub)";
            }
            pending.push_back(std::move(finding));
            any = true;
        }
        return any;
    }

    std::vector<Pending> pending;
    // The sources that have had a finding kept, for the follow-up rule in Add.
    std::set<std::string> sourcesWithProblems;
};

// Makes current the folder a run was started for, and goes back after.
class FolderScope {
public:
    // Works with error codes and never throws; when the folder cannot be made current, entered
    // stays false and the destructor changes nothing.
    explicit FolderScope(const std::string& folder) {
        std::error_code error;
        previous = fs::current_path(error);
        fs::current_path(folder, error);
        entered = !error;
    }
    ~FolderScope() {
        std::error_code error;
        if (entered) {
            fs::current_path(previous, error);
        }
    }
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;
    bool Entered() const { return entered; }

private:
    fs::path previous;
    bool entered = false;
};

// A GL context without a display: SDL's offscreen driver (EGL on Mesa), or a
// hidden window when the offscreen driver cannot make one. The driver asked
// for by SDL_VIDEODRIVER is left alone.
std::unique_ptr<Platform::Window> OpenHiddenContext(FindingCollector& collector) {
    // The offscreen attempt is muted so that its failure is no finding, and the variable is
    // removed again so the fallback and later SDL calls see no forced driver. When the caller set
    // SDL_VIDEODRIVER, only one attempt is made, with that driver.
    const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        collector.muted = true;
        std::unique_ptr<Platform::Window> window =
            Platform::Window::Create(Platform::WindowMode::Hidden, ContextWidth, ContextHeight, "lumo-check");
        collector.muted = false;
        unsetenv("SDL_VIDEODRIVER");
        if (window) {
            return window;
        }
    }
    return Platform::Window::Create(Platform::WindowMode::Hidden, ContextWidth, ContextHeight, "lumo-check");
}

// A document read, loaded and brought up to date, as the player does after
// loading; null when there is none (logged).
struct LoadedDocument {
    // Null when the text was missing or the loader made no document.
    std::shared_ptr<Document> root;
    // What CollectNodes reaches from the root, in that order; every one of them gets updated.
    std::vector<std::shared_ptr<Node>> nodes;
    // Names the nodes of later findings about the document.
    std::unordered_map<const void*, int64_t> ids;
    DocumentTable table;
};

// Stops between node updates once the check is interrupted.
LoadedDocument CheckDocument(const char* name, FindingCollector& collector, CheckReport& report) {
    // Sets the collector's source to the document's name, so everything logged from here on is
    // about this document.
    LoadedDocument loaded;
    collector.source = name;
    std::optional<std::string> text = ReadDocumentFile(name);
    if (!text) {
        // Without text there is nothing to name nodes by, so the lines are resolved with empty
        // tables.
        collector.Resolve({}, {}, report.findings);
        return loaded;
    }
    loaded.table = ReadTable(*text);
    const DocumentTable& table = loaded.table;
    // Classes are counted from the text, so nodes the loader refuses or drops are counted too.
    for (const auto& [className, count] : table.classes) {
        report.classes[className] += count;
    }
    std::unordered_map<const void*, int64_t>& ids = loaded.ids;
    {
        JSONDeserializer loader(*text);
        // Every node the loader made is recorded by address, including those the root does not
        // reach, so that log handles can be turned back into document ids.
        loader.ForEachNode([&](int32_t id, const std::shared_ptr<Node>& node) { ids[node.get()] = id; });
        loaded.root = loader.GetDocument();
    }
    if (!loaded.root) {
        LOG_ERROR("%s holds no document: the demo cannot start", name);
        collector.Resolve(ids, table, report.findings);
        return loaded;
    }
    CollectNodes(loaded.root, loaded.nodes);
    // Everything the root reaches is updated: each pass builds its source and
    // compiles its program, each texture reads its file.
    for (const std::shared_ptr<Node>& node : loaded.nodes) {
        // Tests the flag directly; the caller notes the signal in the report with Interrupted
        // after this returns.
        if (interruption != 0) {
            break;
        }
        node->Update();
    }
    std::set<const void*> reached;
    for (const std::shared_ptr<Node>& node : loaded.nodes) {
        reached.insert(node.get());
    }
    // The ordered set makes the warnings come out in increasing id order.
    std::set<int64_t> unreached;
    for (const auto& [node, id] : ids) {
        if (!reached.count(node)) {
            unreached.insert(id);
        }
    }
    for (int64_t id : unreached) {
        // Each warning carries the node's document id, so Resolve names it through the table even
        // though no Node handle is on the stack.
        LogPlaceScope place({.documentId = id});
        LOG_WARNING("Node %lld is not reached from the root \"Document\": it is dropped at load",
                    static_cast<long long>(id));
    }
    collector.Resolve(ids, table, report.findings);
    return loaded;
}

void UpdatePass(const std::shared_ptr<Pass>& pass) {
    // A pass of the program set can be null; such a pass is skipped.
    if (pass) {
        pass->Update();
    }
}

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    // Reached only for a value outside the three listed levels.
    return "error";
}

std::string Describe(const FindingNode& node) {
    // For example id 12 of class "Pass" named "blur" gives Node 12 ("Pass" "blur"); without a name
    // it gives Node 12 ("Pass").
    std::string text = "Node " + std::to_string(node.id) + " (\"" + node.className + "\"";
    if (!node.name.empty()) {
        text += " \"" + node.name + "\"";
    }
    return text + ")";
}

void WriteNode(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, const FindingNode& node) {
    writer.StartObject();
    writer.Key("id");
    writer.Int64(node.id);
    writer.Key("class");
    writer.String(node.className.c_str(), static_cast<rapidjson::SizeType>(node.className.size()));
    writer.Key("name");
    // The name is always written, as "" when the node has none.
    writer.String(node.name.c_str(), static_cast<rapidjson::SizeType>(node.name.size()));
    writer.EndObject();
}

// A beat as "%g" writes it: 34.6667, 104.
std::string FormatNumber(float value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 34.666668 prints as 34.6667, and
    // 104.0 as 104.
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

// A whole number from 0 to MaxCheckFrames, nothing else.
bool ReadFrameCount(const char* text, int& count) {
    char* end = nullptr;
    // errno is cleared so that an overflow reported by strtol can be told apart from an earlier
    // error.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The first character has to be a digit, which refuses the leading space, '+' and '-' that
    // strtol would take: "12" and "0" pass, "+5", "12x" and "" fail, and count is left unchanged
    // on failure.
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > MaxCheckFrames ||
        !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

void WriteString(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, const std::string& text) {
    // The length is passed, so a string with zero bytes inside is written whole.
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// What the checks keep until the engine shuts down.
struct CheckedProduction {
    // Holding the documents, the movie and the targets here keeps their nodes alive until
    // CheckProduction has shut the engine down.
    LoadedDocument loading;
    LoadedDocument demo;
    std::shared_ptr<MovieNode> loadingMovie;
    std::optional<DemoTiming> timing;
    std::unique_ptr<RenderTargets> targets;
};

// demo.mp3 as the player opens it. A missing file only means silence; one
// the player would not play (not a regular file, not decodable, a sample
// rate that changes) is an Error, and music that ends more than a video
// frame before the film a Warning.
void CheckMusic(const std::optional<DemoTiming>& timing, FindingCollector& collector, CheckReport& report) {
    collector.source = MusicFile;
    // Anything logged while the file is opened counts as an Error, since the player would not play
    // the file either.
    collector.asErrors = true;
    std::unique_ptr<Platform::MusicStream> music = Platform::MusicStream::Open(MusicFile);
    // Read before Resolve empties the pending lines: a null stream with lines logged is Refused,
    // and a null stream with nothing logged is Missing.
    const bool refused = collector.HasProblems();
    collector.asErrors = false;
    if (!music) {
        report.music = refused ? MusicCheck::Refused : MusicCheck::Missing;
        collector.Resolve({}, {}, report.findings);
        return;
    }
    const double seconds = music->Length();
    float first[2 * 1024];
    // A positive length and one block that reads are both needed; a file whose first read gives
    // nothing counts as refused.
    if (seconds <= 0.0 || music->Read(first, 1024) == 0) {
        LOG_ERROR("%s holds no audio that decodes: the demo plays silent", MusicFile);
        report.music = MusicCheck::Refused;
        collector.Resolve({}, {}, report.findings);
        return;
    }
    report.music = MusicCheck::Playable;
    report.musicSeconds = seconds;
    if (timing) {
        // Film length in seconds is playLength / beatsPerSecond: 416 beats at 2 beats per second
        // is 208 s. Music of 207.99 s is within one 60 Hz frame and passes, while 207.9 s warns
        // that the last 0.10 s are silent.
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
        // For example count 3 and length 104 give 0, 52 and 104; count 0 gives no beats.
        beats.push_back(count == 1 ? 0.0f : length * static_cast<float>(i) / static_cast<float>(count - 1));
    }
    return beats;
}

bool SameFinding(const Finding& a, const Finding& b) {
    // Nodes are compared by id, with -1 when there is none; beat and within are not compared, so a
    // problem met again at a later beat counts once.
    return a.level == b.level && a.source == b.source && a.message == b.message &&
           (a.node ? a.node->id : -1) == (b.node ? b.node->id : -1) && a.stub == b.stub && a.line == b.line;
}

// Draws one frame as the frame loop does; what it logs becomes findings at
// its beat, each only the first time it is met.
void DrawCheckFrame(MovieNode& movie, RenderTargets& targets, float beat, const LoadedDocument& document,
                    size_t firstOfStep, FindingCollector& collector, CheckReport& report) {
    DrawMovieFrame(movie, targets, beat);
    std::vector<Finding> met;
    // Resolves into a local list first, so each new finding can be compared with those already
    // reported in this drawing step.
    collector.Resolve(document.ids, document.table, met);
    for (Finding& finding : met) {
        bool seen = false;
        for (size_t i = firstOfStep; i < report.findings.size() && !seen; ++i) {
            seen = SameFinding(report.findings[i], finding);
        }
        if (!seen) {
            // The beat is set only on the first time a finding is met.
            finding.beat = beat;
            report.findings.push_back(std::move(finding));
        }
    }
}

// The loading screen once at beat 0, as the player shows it, then the demo's
// frames; stops between frames once interrupted.
void DrawCheckFrames(int frames, Vec2 size, FindingCollector& collector, CheckedProduction& production,
                     CheckReport& report) {
    // Draws nothing when no frames are asked for, when the engine's program set is missing, or
    // when there is neither a loading movie nor a playable demo.
    if (frames <= 0 || !TheEngineProgramSet || (!production.loadingMovie && !production.timing)) {
        return;
    }
    // One set of targets, at the context's size, serves every frame; it is kept in production so
    // that it is released before EngineShutdown.
    production.targets = std::make_unique<RenderTargets>(size, false);
    // Duplicates are looked for only from here on, so a finding already reported while loading is
    // reported again when a frame meets it.
    const size_t firstOfStep = report.findings.size();
    if (production.loadingMovie) {
        collector.source = "loading.lumo";
        DrawCheckFrame(*production.loadingMovie, *production.targets, 0.0f, production.loading, firstOfStep,
                       collector, report);
    }
    if (!production.timing) {
        return;
    }
    collector.source = "demo.lumo";
    for (float beat : FrameBeats(frames, production.timing->playLength)) {
        if (Interrupted(report)) {
            return;
        }
        DrawCheckFrame(*production.timing->movie, *production.targets, beat, production.demo, firstOfStep,
                       collector, report);
        // Only beats actually drawn are listed, so an interrupted check lists fewer than were
        // asked for.
        report.frameBeats.push_back(beat);
    }
}

// Each step as the player starts: the engine's stubs and programs, the two
// documents, the music, then frames drawn. Returns early once interrupted.
void RunCheckSteps(int frames, Vec2 size, FindingCollector& collector, CheckedProduction& production,
                   CheckReport& report) {
    if (Interrupted(report)) {
        return;
    }
    // The engine's stubs are loaded first, as at player start, since the program set and the
    // materials are wired to them.
    LoadShaderFolder(EngineStubFolder);
    for (const char* key : SolidMaterialStubs) {
        if (!TheShaderLibrary->Contains(key)) {
            // Contains is asked first, so that only a missing stub reaches Get and its log line.
            TheShaderLibrary->Get(key); // names the missing file
        }
    }
    // When the set cannot be made, its passes are not updated, but what it logged is still
    // resolved below.
    if (CreateEngineProgramSet()) {
        EngineProgramSet& set = *TheEngineProgramSet;
        for (const std::shared_ptr<Pass>& pass :
             {set.shadowPass, set.blurHorizontalFirstPass, set.blurHorizontalPass, set.blurVerticalPass,
              set.blurBlendPass, set.depthOfFieldPass, set.fluidCurlPass, set.fluidVorticityPass,
              set.fluidDivergencePass, set.fluidFadeoutPass, set.fluidPressurePass,
              set.fluidGradientSubtractPass, set.fluidAdvectionPass}) {
            UpdatePass(pass);
        }
    }
    // Resolved without ids, so these lines carry EngineSource and are named only by stub keys.
    collector.Resolve({}, {}, report.findings);
    if (Interrupted(report)) {
        return;
    }

    production.loading = CheckDocument("loading.lumo", collector, report);
    if (production.loading.root) {
        // The loading screen's movie is made from the loading document, and what it logs is named
        // by that document's ids.
        production.loadingMovie = LoadingScreenMovie(*production.loading.root);
        collector.Resolve(production.loading.ids, production.loading.table, report.findings);
    }
    if (Interrupted(report)) {
        return;
    }
    production.demo = CheckDocument("demo.lumo", collector, report);
    if (production.demo.root && !Interrupted(report)) {
        // Timing comes only from a loaded demo; without it, no length is reported and no demo
        // frames are drawn.
        production.timing = ReadDemoTiming(*production.demo.root);
        if (production.timing) {
            report.bpm = production.timing->bpm;
            report.lengthBeats = production.timing->playLength;
            for (int track = 0; track < MovieNode::TrackCount; ++track) {
                // The count of clips on each of MovieNode::TrackCount tracks.
                report.clipsPerTrack[static_cast<size_t>(track)] = static_cast<int>(
                    production.timing->movie->GetTracks()[static_cast<size_t>(track)].size());
            }
        }
        collector.Resolve(production.demo.ids, production.demo.table, report.findings);
    }
    if (Interrupted(report)) {
        return;
    }
    // Runs after the timing is read, so the music can be compared with the film's length; without
    // timing only its playability is checked.
    CheckMusic(production.timing, collector, report);
    if (Interrupted(report)) {
        return;
    }
    DrawCheckFrames(frames, size, collector, production, report);
}

} // namespace

int CheckReport::Count(LogLevel level) const {
    // Counts the findings at exactly this level; since asErrors turns Warnings into Errors, a
    // finding is only ever counted under its final level.
    int count = 0;
    for (const Finding& finding : findings) {
        count += finding.level == level ? 1 : 0;
    }
    return count;
}

CheckReport CheckProduction(const std::string& folder, int frames) {
    CheckReport report;
    report.folder = folder;
    FindingCollector collector;
    collector.source = EngineSource;
    // Entered before anything else, so the documents, the music and the other relative paths are
    // opened inside the production folder.
    FolderScope inside(folder);
    if (!inside.Entered()) {
        LOG_ERROR("Cannot enter the folder %s", folder.c_str());
        collector.Resolve({}, {}, report.findings);
        return report;
    }
    std::unique_ptr<Platform::Window> window = OpenHiddenContext(collector);
    if (!window) {
        LOG_ERROR("No OpenGL context: nothing can be compiled");
        collector.Resolve({}, {}, report.findings);
        // Platform::Quit is called on this path as well as after a window has been used.
        Platform::Quit();
        return report;
    }
    // The engine starts only once a context exists, since its startup and the render state reset
    // act on that context.
    EngineStartup();
    TheDevice->ResetRenderState();
    CheckedProduction production;
    RunCheckSteps(frames, Vec2(static_cast<float>(window->Width()), static_cast<float>(window->Height())),
                  collector, production, report);

    // As the player shuts down: GPU objects go while the context is current,
    // the render targets' through the device.
    production.targets.reset();
    EngineShutdown();
    // The documents and movies are released after the engine, and what their release logs is
    // resolved under the source that was set last.
    production = {};
    collector.Resolve({}, {}, report.findings);
    window.reset();
    Platform::Quit();
    // Called once more, so that a signal arriving during shutdown still ends up in the report.
    Interrupted(report);
    return report;
}

void WriteText(const CheckReport& report, FILE* out) {
    for (const Finding& finding : report.findings) {
        std::string where;
        auto add = [&where](const std::string& part) {
            where += (where.empty() ? "" : ", ") + part;
        };
        if (finding.node) {
            add(Describe(*finding.node));
        }
        if (!finding.stub.empty()) {
            add("stub \"" + finding.stub + "\"");
        }
        if (finding.line > 0) {
            add("line " + std::to_string(finding.line));
        }
        if (finding.byte) {
            add("byte " + std::to_string(*finding.byte));
        }
        if (finding.beat) {
            add("beat " + FormatNumber(*finding.beat));
        }
        if (finding.within) {
            add("in " + Describe(*finding.within));
        }
        std::fprintf(out, "%s: %s: %s%s%s\n", finding.source.c_str(), LevelName(finding.level), where.c_str(),
                     where.empty() ? "" : ": ", finding.message.c_str());
    }
    std::fprintf(out, "%d errors, %d warnings\n", report.Count(LogLevel::Error),
                 report.Count(LogLevel::Warning));
    // Seconds are beats times 60 over BPM: 416 beats at 120 BPM print 208.00 s.
    if (report.bpm && report.lengthBeats) {
        std::fprintf(out, "length: %g beats at %g BPM, %.2f s\n", static_cast<double>(*report.lengthBeats),
                     static_cast<double>(*report.bpm),
                     static_cast<double>(*report.lengthBeats) * 60.0 / static_cast<double>(*report.bpm));
        std::fprintf(out, "clips per track:");
        for (size_t track = 0; track < report.clipsPerTrack.size(); ++track) {
            // The comma goes between tracks, and the last track ends the line.
            std::fprintf(out, " %zu: %d%s", track, report.clipsPerTrack[track],
                         track + 1 < report.clipsPerTrack.size() ? "," : "\n");
        }
    } else if (report.interruptedBy != 0) {
        std::fprintf(out, "length: unknown, the check was interrupted\n");
    } else {
        std::fprintf(out, "length: unknown, the demo cannot play\n");
    }
    switch (report.music) {
    case MusicCheck::NotChecked:
        break;
    case MusicCheck::Missing:
        std::fprintf(out, "music: none, there is no %s: the demo plays silent\n", MusicFile);
        break;
    case MusicCheck::Refused:
        std::fprintf(out, "music: %s cannot be played: the demo plays silent\n", MusicFile);
        break;
    case MusicCheck::Playable:
        std::fprintf(out, "music: %.2f s (%s)\n", report.musicSeconds.value_or(0.0), MusicFile);
        break;
    }
    std::string beats;
    for (float beat : report.frameBeats) {
        beats += (beats.empty() ? "" : ", ") + FormatNumber(beat);
    }
    std::fprintf(out, "frames drawn: %zu%s%s\n", report.frameBeats.size(), beats.empty() ? "" : ", at beats ",
                 beats.c_str());
    std::fprintf(out, "classes used:");
    bool first = true;
    // In the map's sorted order, separated by commas, with a count for each class.
    for (const auto& [className, count] : report.classes) {
        std::fprintf(out, "%s \"%s\" %d", first ? "" : ",", className.c_str(), count);
        first = false;
    }
    std::fprintf(out, "\n");
    if (report.interruptedBy != 0) {
        std::fprintf(out, "interrupted by %s: the check did not finish\n", SignalName(report.interruptedBy));
    }
}

// Holds the same facts as WriteText in one JSON object: the place fields that are empty are left
// out of each finding, and the music fields appear only once the music has been checked.
void WriteJson(const CheckReport& report, FILE* out) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("folder");
    WriteString(writer, report.folder);
    writer.Key("findings");
    writer.StartArray();
    for (const Finding& finding : report.findings) {
        writer.StartObject();
        writer.Key("level");
        writer.String(LevelName(finding.level));
        writer.Key("source");
        WriteString(writer, finding.source);
        if (finding.node) {
            writer.Key("node");
            WriteNode(writer, *finding.node);
        }
        if (finding.within) {
            writer.Key("within");
            WriteNode(writer, *finding.within);
        }
        if (!finding.stub.empty()) {
            writer.Key("stub");
            WriteString(writer, finding.stub);
        }
        if (finding.line > 0) {
            writer.Key("line");
            writer.Int(finding.line);
        }
        if (finding.byte) {
            writer.Key("byte");
            writer.Uint64(*finding.byte);
        }
        if (finding.beat) {
            writer.Key("beat");
            writer.Double(static_cast<double>(*finding.beat));
        }
        writer.Key("message");
        WriteString(writer, finding.message);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("summary");
    writer.StartObject();
    writer.Key("errors");
    writer.Int(report.Count(LogLevel::Error));
    writer.Key("warnings");
    writer.Int(report.Count(LogLevel::Warning));
    if (report.bpm && report.lengthBeats) {
        writer.Key("bpm");
        writer.Double(static_cast<double>(*report.bpm));
        writer.Key("lengthBeats");
        writer.Double(static_cast<double>(*report.lengthBeats));
        writer.Key("lengthSeconds");
        writer.Double(static_cast<double>(*report.lengthBeats) * 60.0 / static_cast<double>(*report.bpm));
        writer.Key("clipsPerTrack");
        writer.StartArray();
        for (int clips : report.clipsPerTrack) {
            writer.Int(clips);
        }
        writer.EndArray();
    }
    if (report.music != MusicCheck::NotChecked) {
        writer.Key("music");
        writer.String(report.music == MusicCheck::Missing   ? "missing"
                      : report.music == MusicCheck::Refused ? "refused"
                                                            : "playable");
    }
    if (report.musicSeconds) {
        writer.Key("musicSeconds");
        writer.Double(*report.musicSeconds);
    }
    writer.Key("frameBeats");
    writer.StartArray();
    for (float beat : report.frameBeats) {
        writer.Double(static_cast<double>(beat));
    }
    writer.EndArray();
    if (report.interruptedBy != 0) {
        writer.Key("interrupted");
        writer.String(SignalName(report.interruptedBy));
    }
    writer.Key("classes");
    writer.StartObject();
    // Each class becomes a key of the classes object, with its count as the value.
    for (const auto& [className, count] : report.classes) {
        WriteString(writer, className);
        writer.Int(count);
    }
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    std::fprintf(out, "%s\n", buffer.GetString());
}

int RunCheck(int argc, char** argv) {
    std::string folder = ".";
    bool json = false;
    bool folderGiven = false;
    int frames = DefaultCheckFrames;
    // The first argument not starting with "--" is the folder. A second folder, an unknown option,
    // or --frames with a missing or refused count prints the usage and gives 2, so "--frames -1"
    // stops the run.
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
    // The handlers are in place only for the check and the report, and are put back when RunCheck
    // returns.
    InterruptionHandlers handlers;
    CheckReport report = CheckProduction(folder, frames);
    if (json) {
        WriteJson(report, stdout);
    } else {
        WriteText(report, stdout);
    }
    if (report.interruptedBy != 0) {
        std::fprintf(stderr, "lumo-check: interrupted by %s\n", SignalName(report.interruptedBy));
        // 128 plus the signal number, so SIGINT, which is 2, exits with 130.
        return 128 + report.interruptedBy;
    }
    // Any Error gives 1; Warnings alone give 0.
    return report.Count(LogLevel::Error) > 0 ? 1 : 0;
}
