// lumo-check run as authors run it: on the example production, and on a small
// production of the test's own, whole and broken one way each.

#include "programs/check/Checker.h"
#include "render/TestImages.h"
#include "system/Interruption.h"

#include "support/ChildProcess.h"
#include "support/SilentMp3.h"
#include "support/SystemFiles.h"
#include "support/WrittenText.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The example production in the source tree; the first tests expect it to check with no finding
// and exit 0, so a change to it can break them.
const fs::path Example = fs::path(LUMO_SOURCE_DIR) / "examples" / "demo";

using CheckRun = ChildProcessResult;

// Reads in binary so every byte comes back unchanged, line endings included; a file that cannot be
// opened gives an empty string rather than an error.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates and writes in binary so the file holds exactly text; the temporary stream is closed,
// and so flushed, at the end of the statement, before any later read of the file.
void WriteWhole(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs lumo-check on folder with the extra arguments; standard output is kept.
// whileRunning, when given, is called with the process id once it started.
CheckRun RunCheck(const fs::path& folder, const std::vector<std::string>& extra,
                  const std::function<void(ProcessId)>& whileRunning = {}) {
    // Each run gets its own temporary output file, so runs inside a loop never see one another's
    // output; the file is removed once the run returns, and the error_code overload keeps a failed
    // removal from throwing.
    const std::string name = MakeTemporaryFile("lumo-check-output").string();
    ChildProcessOptions options;
    options.program = LUMO_CHECK_PATH;
    // The folder is always the first argument; the extra ones follow in the order given.
    options.arguments = {folder.string()};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    options.outputPath = name;
    options.started = whileRunning;
    CheckRun run = RunChildProcess(options);
    std::error_code error;
    fs::remove(options.outputPath, error);
    return run;
}

// The test's own production: a plane showing a picture file through a
// vertex stub "fullscreen" and a fragment stub "picture", seen by a camera in
// one clip of 4 beats at 120 BPM.
constexpr const char* FixtureLoading =
    R"json({"nodes": [{"node": "Properties", "id": 1}, {"node": "Movie", "id": 2},
  {"node": "Document", "id": 3, "slots": {"properties": {"connect": 1}, "movie": {"connect": 2}}}]})json";

// Worked length: the clip's 4 beats at the Properties node's 120 BPM give 4 × 60 / 120 = 2 s, the
// lengthSeconds the whole-fixture test expects. The stub sources are JSON strings, so a line break
// inside them is the two characters backslash and n, which is why cases that search inside a stub
// write \\n.
constexpr const char* FixtureDemo = R"json({"nodes": [
  {"node": "Properties", "id": 1, "name": "Tempo", "slots": {"BPM": {"default": 120.0}}},
  {"node": "Stub", "id": 2, "name": "fullscreen",
   "source": ":name \"fullscreen\"\n:output vec2 vUv\n// A \"Plane\" over the whole target.\n\n\nSHADER {\n  vUv = aTexCoord;\n  gl_Position = vec4(aPosition.x, aPosition.z, 0.0, 1.0);\n}\n"},
  {"node": "Stub", "id": 3, "name": "picture",
   "source": ":name \"picture\"\n:param sampler2D image\n:input vec2 vUv\n:output vec4 GBufferTargetA\nSHADER {\n  GBufferTargetA = texture(image, vUv);\n}\n",
   "slots": {"image": {"connect": 4}}},
  {"node": "Texture file", "id": 4, "name": "Credits", "slots": {"FileName": {"default": "credits.png"}}},
  {"node": "Pass", "id": 5, "slots": {"Vertex shader": {"connect": 2}, "Fragment shader": {"connect": 3}}},
  {"node": "Material", "id": 6, "slots": {"Solid Pass": {"connect": 5}}},
  {"node": "Plane", "id": 7},
  {"node": "Drawable", "id": 8, "slots": {"Mesh": {"connect": 7}, "Material": {"connect": 6}}},
  {"node": "Camera", "id": 9, "name": "Camera"},
  {"node": "Scene", "id": 10, "slots": {"Drawables": {"connect": [8]}, "Camera": {"connect": 9}}},
  {"node": "Clip", "id": 11, "slots": {"scene": {"connect": 10}, "Clip Length": {"default": 4.0}}},
  {"node": "Movie", "id": 12, "slots": {"clips": {"connect": [11]}}},
  {"node": "Graph", "id": 13, "slots": {"nodes": {"connect": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]}}},
  {"node": "Document", "id": 14,
   "slots": {"graphs": {"connect": [13]}, "properties": {"connect": 1}, "movie": {"connect": 12}}}
]})json";

// The fixture production in a folder of its own, with the engine's stubs
// copied, not linked, so that a case may break them.
class FixtureProduction {
public:
    // Every instance gets a fresh temporary folder, so each break case starts from the whole
    // fixture and never sees another case's damage; credits.png is a real PNG encoded in memory,
    // so only the unreadable-image case makes the texture fail.
    FixtureProduction() {
        folder = MakeTemporaryFolder("lumo-check");
        WriteWhole(folder / "loading.lumo", FixtureLoading);
        WriteWhole(folder / "demo.lumo", FixtureDemo);
        WriteWhole(folder / "credits.png",
                   TestImages::EncodePng(2, 2, 2, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
        // The engine folder comes from LUMO_SOURCE_DIR, so the fixture is checked against the same
        // stubs as the example.
        fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", folder / "engine", fs::copy_options::recursive);
    }
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    ~FixtureProduction() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    FixtureProduction(const FixtureProduction&) = delete;
    FixtureProduction& operator=(const FixtureProduction&) = delete;

    // Replaces the first occurrence of from in the file; false when absent.
    bool Replace(const char* name, const std::string& from, const std::string& to) const {
        // Only the first match changes, so from must hit the intended node first; for instance the
        // bad-JSON text first occurs on node 3, not on node 13. Returning false lets a case assert
        // that its break really happened if the fixture text drifts.
        std::string text = ReadWhole(folder / name);
        size_t at = text.find(from);
        if (at == std::string::npos) {
            return false;
        }
        WriteWhole(folder / name, text.replace(at, from.size(), to));
        return true;
    }

    fs::path folder;
};

// Turns a finding's "node" or "within" member into a FindingNode; an absent member gives nullopt,
// while a present one is read as holding id, class and name.
std::optional<FindingNode> NodeOf(const rapidjson::Value& finding, const char* key) {
    auto member = finding.FindMember(key);
    if (member == finding.MemberEnd()) {
        return std::nullopt;
    }
    return FindingNode{member->value["id"].GetInt64(), member->value["class"].GetString(),
                       member->value["name"].GetString()};
}

// The report of lumo-check's JSON form, back in the checker's own terms.
CheckReport ReportOf(const rapidjson::Document& json) {
    // Rebuilds each finding field by field so WriteText can render the very findings the JSON run
    // reported, with no second run of lumo-check.
    CheckReport report;
    report.folder = json["folder"].GetString();
    for (const rapidjson::Value& entry : json["findings"].GetArray()) {
        Finding finding;
        const std::string level = entry["level"].GetString();
        // Any level other than error and warning becomes Info.
        finding.level = level == "error"     ? LogLevel::Error
                        : level == "warning" ? LogLevel::Warning
                                             : LogLevel::Info;
        finding.source = entry["source"].GetString();
        finding.node = NodeOf(entry, "node");
        finding.within = NodeOf(entry, "within");
        finding.stub = entry.HasMember("stub") ? entry["stub"].GetString() : "";
        finding.line = entry.HasMember("line") ? entry["line"].GetInt() : 0;
        if (entry.HasMember("byte")) {
            finding.byte = entry["byte"].GetUint64();
        }
        finding.message = entry["message"].GetString();
        report.findings.push_back(finding);
    }
    return report;
}

// The text form lumo-check writes for the report's findings.
std::string TextOf(const CheckReport& report) {
    // WrittenText hands WriteText a FILE and returns what was printed to it as a string.
    return WrittenText([&](FILE* out) { WriteText(report, out); });
}

// What one finding of the JSON form must hold; zero and empty fields are not checked.
struct Expected {
    std::string source{};
    // -1 leaves the node unchecked; zero or more requires id, class and name all to match, so an
    // unset nodeName then demands an empty or missing name, as for the unnamed Movie node.
    int64_t nodeId = -1;
    std::string nodeClass{};
    std::string nodeName{};
    std::string stub{};
    int line = 0;
    // True only demands that a byte member exists; its value is not compared.
    bool byte = false;
    std::string message{}; // a part of it
};

// Missing or non-string members read as empty, so comparing against an absent field gives a plain
// mismatch instead of a rapidjson assertion.
std::string Field(const rapidjson::Value& object, const char* key) {
    auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsString() ? member->value.GetString() : "";
}

// True once the process runs lumo-check and handles signal (its own handler,
// read from /proc), so that a signal sent then reaches the check itself.
bool HandlesSignal(ProcessId pid, int signal) {
    // The status file lists Name before SigCgt, so named is settled by the time the caught-signal
    // mask is read.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool named = false;
    while (std::getline(status, line)) {
        if (line.starts_with("Name:")) {
            named = line.find("lumo-check") != std::string::npos;
        } else if (line.starts_with("SigCgt:")) {
            // SigCgt is a hexadecimal mask in which bit n−1 stands for signal n; for signal 15
            // this reads bit 14. Both the name and the bit must hold, because before the check's
            // handler is installed the signal takes its default action and never reaches the
            // check's own stopping path.
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            return named && (caught >> (signal - 1) & 1) != 0;
        }
    }
    // A process that is gone, or a file without SigCgt, ends here, so the caller keeps polling
    // until its deadline.
    return false;
}

// The level must be error in every case; an empty expected message matches any message, since
// finding an empty string succeeds at position 0.
bool Matches(const rapidjson::Value& finding, const Expected& expected) {
    if (Field(finding, "level") != "error" || Field(finding, "source") != expected.source ||
        Field(finding, "message").find(expected.message) == std::string::npos) {
        return false;
    }
    if (expected.nodeId >= 0) {
        auto node = finding.FindMember("node");
        if (node == finding.MemberEnd() || node->value["id"].GetInt64() != expected.nodeId ||
            Field(node->value, "class") != expected.nodeClass ||
            Field(node->value, "name") != expected.nodeName) {
            return false;
        }
    }
    if (!expected.stub.empty() && Field(finding, "stub") != expected.stub) {
        return false;
    }
    if (expected.line > 0 && (!finding.HasMember("line") || finding["line"].GetInt() != expected.line)) {
        return false;
    }
    return !expected.byte || finding.HasMember("byte");
}

TEST(CheckTool, TheExampleHasNoFinding) {
    // Worked numbers: 104 beats at 120 BPM are 104 × 60 / 120 = 52 s, and four frames spread
    // evenly over beats 0 to 104 fall every 104 / 3 ≈ 34.6667 beats.
    CheckRun text = RunCheck(Example, {});
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_TRUE(text.output.starts_with("0 errors, 0 warnings\n")) << text.output;
    EXPECT_NE(text.output.find("length: 104 beats at 120 BPM, 52.00 s"), std::string::npos) << text.output;
    EXPECT_NE(
        text.output.find("\nmusic: 52.00 s (demo.mp3)\nframes drawn: 4, at beats 0, 34.6667, 69.3333, 104\n"),
        std::string::npos)
        << text.output;

    // The JSON run must agree with the text run: no findings and 52 s, plus 17 clips summed over
    // all tracks and 46 Stub nodes in the class counts.
    CheckRun json = RunCheck(Example, {"--json"});
    EXPECT_EQ(json.exitCode, 0);
    rapidjson::Document report;
    report.Parse(json.output.c_str());
    ASSERT_FALSE(report.HasParseError()) << json.output;
    EXPECT_EQ(report["findings"].Size(), 0u);
    const rapidjson::Value& summary = report["summary"];
    EXPECT_EQ(summary["errors"].GetInt(), 0);
    EXPECT_DOUBLE_EQ(summary["lengthSeconds"].GetDouble(), 52.0);
    int clips = 0;
    for (const rapidjson::Value& track : summary["clipsPerTrack"].GetArray()) {
        clips += track.GetInt();
    }
    EXPECT_EQ(clips, 17);
    EXPECT_EQ(summary["classes"]["Stub"].GetInt(), 46);
}

// The first production an author copies: checked as the example is.
TEST(CheckTool, TheHelloExampleHasNoFinding) {
    // Two frames are drawn rather than the four the example run draws; 6 beats at 120 BPM give the
    // 3.00 s shown.
    CheckRun text = RunCheck(fs::path(LUMO_SOURCE_DIR) / "examples" / "hello", {"--frames", "2"});
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_TRUE(text.output.starts_with("0 errors, 0 warnings\n")) << text.output;
    EXPECT_NE(text.output.find("length: 6 beats at 120 BPM, 3.00 s"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\nmusic: 3.00 s (demo.mp3)\n"), std::string::npos) << text.output;
}

// The authoring module checks documents against a copy of the class table;
// that copy must be what lumo-check prints for the engine's own stubs.
TEST(CheckTool, TheAuthoringModulesClassTableIsCurrent) {
    // The comparison is byte for byte, so any change to a class, slot, default or meaning needs
    // the file regenerated with the command in the message.
    CheckRun json = RunCheck(LUMO_SOURCE_DIR, {"--classes", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.output, ReadWhole(fs::path(LUMO_SOURCE_DIR) / "authoring" / "classes.json"))
        << "authoring/classes.json is out of date: run "
           "`lumo-check --classes --json > authoring/classes.json` in the source folder";

    // The text form, from a folder without engine stubs: the solid material
    // then has only its own slots, and the run still succeeds.
    CheckRun text = RunCheck(fs::temp_directory_path(), {"--classes"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("\n\"Solid Material\": no slots\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("  \"Clip Length\": float, single, default 0, ghost can expose\n"),
              std::string::npos)
        << text.output;

    // --classes does not combine with --frames; exit 2 is the code the command-line test expects
    // for a refused command line.
    EXPECT_EQ(RunCheck(LUMO_SOURCE_DIR, {"--classes", "--frames", "2"}).exitCode, 2);
}

// The guide's class reference is written from these meanings: every slot of
// every class the program registers has one, the engine stub's parameters
// that the "Solid Material" offers included.
TEST(CheckTool, EverySlotOfTheClassTableHasAMeaning) {
    // ASSERT rather than EXPECT, since parsing partial output would leave the loop below with
    // nothing to check.
    CheckRun json = RunCheck(LUMO_SOURCE_DIR, {"--classes", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    rapidjson::Document table;
    table.Parse(json.output.c_str());
    ASSERT_FALSE(table.HasParseError()) << json.output;
    size_t solidSlots = 0;
    for (const rapidjson::Value& entry : table["classes"].GetArray()) {
        const std::string className = entry["name"].GetString();
        for (const rapidjson::Value& slot : entry["slots"].GetArray()) {
            EXPECT_GT(slot["meaning"].GetStringLength(), 0u) << className << ": " << slot["name"].GetString();
            // Counting the Solid Material's slots keeps the test from passing vacuously: from a
            // folder without engine stubs that class has no slots, as the previous test shows, and
            // the stub parameters would then go unchecked.
            solidSlots += className == "Solid Material";
        }
    }
    EXPECT_GT(solidSlots, 0u);
}

TEST(CheckTool, TheFixtureProductionHasNoFinding) {
    FixtureProduction fixture;
    // Worked numbers: one clip of 4 beats at 120 BPM gives 2.0 s, on a single track holding that
    // one clip.
    CheckRun json = RunCheck(fixture.folder, {"--json"});
    EXPECT_EQ(json.exitCode, 0) << json.output;
    rapidjson::Document report;
    report.Parse(json.output.c_str());
    ASSERT_FALSE(report.HasParseError()) << json.output;
    EXPECT_EQ(report["findings"].Size(), 0u) << json.output;
    EXPECT_DOUBLE_EQ(report["summary"]["lengthSeconds"].GetDouble(), 2.0);
    EXPECT_EQ(report["summary"]["clipsPerTrack"][0].GetInt(), 1);
}

// One run per break, in the JSON form; the text form's line is what
// lumo-check writes for the same findings.
TEST(CheckTool, EachBreakIsNamedWhereItIs) {
    // Each case breaks one thing in a fresh copy; breakIt returns false when its break could not
    // be made, and the loop turns that into a failure before any run.
    struct Case {
        const char* what;
        std::function<bool(const FixtureProduction&)> breakIt;
        Expected expected;
        std::string textLine; // a part of the text form's line
    };
    const std::vector<Case> cases = {
        {"bad JSON",
         [](const FixtureProduction& copy) { return copy.Replace("demo.lumo", "\"id\": 3,", "\"id\": 3"); },
         {.source = "demo.lumo", .byte = true, .message = "The document is not valid JSON"},
         "demo.lumo: error: byte "},
        {"unknown class",
         [](const FixtureProduction& copy) {
             // Only the class name changes, so the node keeps id 9 and the name "Camera", and the
             // finding reports the misspelled class.
             return copy.Replace("demo.lumo", "\"node\": \"Camera\"", "\"node\": \"Camra\"");
         },
         {.source = "demo.lumo",
          .nodeId = 9,
          .nodeClass = "Camra",
          .nodeName = "Camera",
          .message = "no node class has this name"},
         "demo.lumo: error: Node 9 (\"Camra\" \"Camera\"): "},
        {"stub that does not compile",
         [](const FixtureProduction& copy) {
             return copy.Replace("demo.lumo", "vUv = aTexCoord;", "vUv = aTexCord;");
         },
         {.source = "demo.lumo",
          .nodeId = 2,
          .nodeClass = "Stub",
          .nodeName = "fullscreen",
          .line = 7,
          .message = "aTexCord"},
         "demo.lumo: error: Node 2 (\"Stub\" \"fullscreen\"), line 7, in Node "},
        {"missing engine stub",
         [](const FixtureProduction& copy) {
             // fs::remove returns false when the file is not there, so a renamed engine stub fails
             // the case instead of passing silently; the finding's stub name is the path below
             // engine/main without .shader.
             return fs::remove(copy.folder / "engine" / "main" / "postprocess" /
                               "gaussianblur-vertical.shader");
         },
         {.source = "engine/main", .stub = "postprocess/gaussianblur-vertical", .message = "No shader stub"},
         "engine/main: error: stub \"postprocess/gaussianblur-vertical\": "},
        {"tempo 0",
         [](const FixtureProduction& copy) {
             // The tempo error is reported on the Properties node that holds BPM, with a message
             // that names the document it came from.
             return copy.Replace("demo.lumo", "\"BPM\": {\"default\": 120.0}", "\"BPM\": {\"default\": 0.0}");
         },
         {.source = "demo.lumo",
          .nodeId = 1,
          .nodeClass = "Properties",
          .nodeName = "Tempo",
          .message = "demo.lumo has a tempo of 0 BPM"},
         "demo.lumo: error: Node 1 (\"Properties\" \"Tempo\"): demo.lumo has a tempo of 0 BPM"},
        {"a movie longer than a day",
         [](const FixtureProduction& copy) {
             // Worked number: 1e30 beats at 120 BPM are 5e29 s, far above the 86400 s limit; the
             // finding names the unnamed Movie node, so nodeName stays empty.
             return copy.Replace("demo.lumo", "\"Clip Length\": {\"default\": 4.0}",
                                 "\"Clip Length\": {\"default\": 1e30}");
         },
         {.source = "demo.lumo",
          .nodeId = 12,
          .nodeClass = "Movie",
          .message = "over the limit of 86400 seconds (24 hours)"},
         "demo.lumo: error: Node 12 (\"Movie\"): demo.lumo's movie is 1e+30 beats long"},
        {"unreadable image",
         [](const FixtureProduction& copy) {
             // The file keeps its name but holds text, so the image fails to load while the
             // Texture file node still names it; this break cannot fail to happen, so the lambda
             // returns true.
             WriteWhole(copy.folder / "credits.png", "not an image");
             return true;
         },
         {.source = "demo.lumo",
          .nodeId = 4,
          .nodeClass = "Texture file",
          .nodeName = "Credits",
          .message = "Cannot load image credits.png"},
         "demo.lumo: error: Node 4 (\"Texture file\" \"Credits\"): Cannot load image credits.png"},
        {"stub with a metadata error, in a file with line-feed endings",
         [](const FixtureProduction& copy) {
             return copy.Replace("demo.lumo", ":output vec2 vUv\\n",
                                 ":output vec2 vUv\\n:param vec9 broken\\n");
         },
         {.source = "demo.lumo",
          .nodeId = 2,
          .nodeClass = "Stub",
          .nodeName = "fullscreen",
          .line = 3,
          .message = "Wrong type 'vec9'"},
         "demo.lumo: error: Node 2 (\"Stub\" \"fullscreen\"), line 3"},
    };
    // Each case gets its own FixtureProduction, removed at the end of the iteration, and
    // SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureProduction copy;
        ASSERT_TRUE(c.breakIt(copy));

        // Exit 1 means the check ran and found errors, unlike 2 for a refused command line.
        CheckRun json = RunCheck(copy.folder, {"--json"});
        EXPECT_EQ(json.exitCode, 1);
        rapidjson::Document report;
        report.Parse(json.output.c_str());
        ASSERT_FALSE(report.HasParseError()) << json.output;
        bool found = false;
        for (const rapidjson::Value& finding : report["findings"].GetArray()) {
            // Other findings may appear beside the expected one, so a single match among them is
            // enough.
            found = found || Matches(finding, c.expected);
        }
        EXPECT_TRUE(found) << json.output;
        EXPECT_GE(report["summary"]["errors"].GetInt(), 1);

        // The text is produced from the parsed JSON findings, so WriteText's wording is checked
        // against the same findings without another run.
        const std::string text = TextOf(ReportOf(report));
        EXPECT_NE(text.find(c.textLine), std::string::npos) << text;
    }
}

TEST(CheckTool, RefusesABadCommandLineAndAFolderThatIsNot) {
    // An unknown option, a missing value, a negative count, a count above the limit and a number
    // followed by other characters all count as a bad command line.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--frobnicate"}, {"--frames"}, {"--frames", "-1"}, {"--frames", "1001"}, {"--frames", "2x"}}) {
        CheckRun bad = RunCheck(Example, arguments);
        // arguments.back() names the failing case, as either the value or the lone option.
        EXPECT_EQ(bad.exitCode, 2) << arguments.back();
    }
    CheckRun missing = RunCheck(fs::path(LUMO_SOURCE_DIR) / "no-such-folder", {});
    // A folder that cannot be entered is a finding with exit 1, not a refused command line.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Cannot enter the folder"), std::string::npos) << missing.output;
}

// The findings of a JSON report at level from source whose message holds text.
std::vector<const rapidjson::Value*> FindingsOf(const rapidjson::Document& report, const char* level,
                                                const char* source, const std::string& text) {
    // Pointers into report; they stay valid only while report lives unchanged.
    std::vector<const rapidjson::Value*> found;
    for (const rapidjson::Value& finding : report["findings"].GetArray()) {
        if (Field(finding, "level") == level && Field(finding, "source") == source &&
            Field(finding, "message").find(text) != std::string::npos) {
            found.push_back(&finding);
        }
    }
    return found;
}

// The music is opened as the player opens it, and frames are drawn, so that
// what only shows while drawing (here the fluid's iteration clamp) is found.
TEST(CheckTool, ChecksTheMusicAndWhatOnlyDrawingShows) {
    {
        FixtureProduction copy;
        WriteWhole(copy.folder / "demo.mp3", SilentMp3({})); // about a second
        // A fluid stirred by the scene, with far more relaxations than it does.
        ASSERT_TRUE(copy.Replace("demo.lumo", "\"Camera\": {\"connect\": 9}}}",
                                 "\"Camera\": {\"connect\": 9}, \"Fluids\": {\"connect\": [15]}}},\n"
                                 "  {\"node\": \"Fluid\", \"id\": 15, \"name\": \"Ink fluid\", "
                                 "\"slots\": {\"Iterations\": {\"default\": 5000.0}}}"));
        // The fluid steps at beat 0; its 1000 relaxations make the frame slow.
        CheckRun json = RunCheck(copy.folder, {"--json", "--frames", "1"});
        // Warnings alone keep the exit code at 0.
        EXPECT_EQ(json.exitCode, 0) << json.output;
        rapidjson::Document report;
        report.Parse(json.output.c_str());
        ASSERT_FALSE(report.HasParseError()) << json.output;
        // Worked number: 40 MPEG frames of 1152 samples at 44100 Hz are 46080 / 44100 ≈ 1.045 s,
        // written as 1.04 s against the fixture's 2.00 s.
        EXPECT_EQ(FindingsOf(report, "warning", "demo.mp3",
                             "demo.mp3 is 1.04 s long, shorter than the film's 2.00 s")
                      .size(),
                  1u)
            << json.output;
        std::vector<const rapidjson::Value*> clamp = FindingsOf(
            report, "warning", "demo.lumo", "Fluid \"Ink fluid\": \"Iterations\" 5000 is more than 1000");
        ASSERT_EQ(clamp.size(), 1u) << json.output;
        // The clamp warning carries the beat it arose at, since it only shows while a frame is
        // drawn.
        EXPECT_TRUE((*clamp[0]).HasMember("beat")) << json.output;
        const rapidjson::Value& summary = report["summary"];
        EXPECT_STREQ(summary["music"].GetString(), "playable");
        EXPECT_NEAR(summary["musicSeconds"].GetDouble(), 40 * 1152 / 44100.0, 1e-9);
        ASSERT_EQ(summary["frameBeats"].Size(), 1u);
        // A single requested frame is drawn at beat 0.
        EXPECT_DOUBLE_EQ(summary["frameBeats"][0].GetDouble(), 0.0);
    }
    {
        // Music that does not decode is an Error; no frame is drawn with
        // "--frames 0".
        FixtureProduction copy;
        WriteWhole(copy.folder / "demo.mp3", "this is text, not MPEG audio\n");
        // Undecodable music is an error, so the exit code is 1, and the summary still reports that
        // the music cannot be played.
        CheckRun text = RunCheck(copy.folder, {"--frames", "0"});
        EXPECT_EQ(text.exitCode, 1) << text.output;
        EXPECT_NE(text.output.find("demo.mp3: error: Cannot decode music file: demo.mp3\n"),
                  std::string::npos)
            << text.output;
        EXPECT_NE(text.output.find("music: demo.mp3 cannot be played: the demo plays silent\n"),
                  std::string::npos)
            << text.output;
        EXPECT_NE(text.output.find("frames drawn: 0\n"), std::string::npos) << text.output;
    }
}

// SIGTERM (as SIGINT) stops the check: it says so and exits 128 + the
// signal's number, never 0 with a report that looks whole.
TEST(CheckTool, StopsOnSIGTERMAndSaysSo) {
    // The callback runs while lumo-check is running; it waits for the check's own handler before
    // asking it to stop, so the stop goes through the check's stopping path and not a default
    // termination.
    CheckRun run = RunCheck(Example, {}, [](ProcessId pid) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls once a millisecond for at most 60 s; when the deadline passes the stop is still
        // requested, and the assertions below report the outcome.
        while (!HandlesSignal(pid, TerminateSignal) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        RequestStop(pid);
    });
    // Worked number: for signal 15 the expected exit code is 128 + 15 = 143.
    EXPECT_EQ(run.exitCode, 128 + TerminateSignal) << run.output;
    EXPECT_NE(run.output.find("interrupted by SIGTERM: the check did not finish\n"), std::string::npos)
        << run.output;
}

} // namespace
