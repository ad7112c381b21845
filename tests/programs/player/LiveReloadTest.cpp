/*
 * Tests the player's live reload against a temporary working folder: each test builds a LiveReload
 * over it, writes files, then calls TakeChanges and checks what came back and what was logged. The
 * fixture swaps the global shader library for one filled from the folder's engine/main stubs, and
 * TearDown puts the engine's library back, so stub edits land in a library the test owns. Stub
 * edits are checked by key and by node identity, demo.lumo edits by whether a playable production
 * is returned.
 */
#include "programs/player/LiveReload.h"
#include "graph/Document.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "support/LogCapture.h"
#include "system/File.h"
#include "timeline/MovieNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* StubA = ":name \"a\"\n:returns vec3\nSHADER {\n  return vec3(1.0);\n}\n";
constexpr const char* StubAEdited = ":name \"a\"\n:returns vec3\nSHADER {\n  return vec3(0.5);\n}\n";

// A working folder with a stub folder, and an engine library of its own
// filled from it as the player fills it at start-up.
class LiveReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at once apart, and
        // remove_all clears whatever an earlier run left there.
        folder = fs::temp_directory_path() / ("lumo-reload-" + std::to_string(System::ProcessId()));
        fs::remove_all(folder);
        fs::create_directories(folder / "engine" / "main");
        Write("engine/main/a.shader", StubA);
        // The engine's library is moved aside before the fresh one is filled; TearDown moves it
        // back, so later tests still see the engine's stubs.
        engineLibrary = std::move(TheShaderLibrary);
        TheShaderLibrary = std::make_unique<ShaderLibrary>();
        LoadShaderFolder((folder / "engine" / "main").string(), *TheShaderLibrary);
    }
    void TearDown() override {
        TheShaderLibrary = std::move(engineLibrary);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string Text(const std::string& key) { return TheShaderLibrary->Get(key)->GetSource(); }

    fs::path folder;
    std::unique_ptr<ShaderLibrary> engineLibrary;
};

// One clip 24 beats long at the given tempo: at "60" BPM that is 1 beat a second, so the
// production reads beatsPerSecond 1 and playLength 24; at "0" the demo cannot play.
std::string DemoWithTempo(const std::string& bpm) {
    return R"({"nodes": [{"node": "Properties", "id": 2, "slots": {"BPM": {"default": )" + bpm + R"(}}},
        {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [4]}}},
        {"node": "Clip", "id": 4, "slots": {"Clip Length": {"default": 24}}},
        {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";
}

} // namespace

// Stub files below engine/main go into the library under their keys, the
// same node taking the new text; other files are left alone.
TEST_F(LiveReloadTest, EditedStubFilesGoIntoTheLibrary) {
    LiveReload reload(folder.string());
    // a.shader was written before the reload was built, so it does not count as a change.
    EXPECT_FALSE(reload.TakeChanges().filesRead);
    const std::shared_ptr<StubNode> a = TheShaderLibrary->Get("a");

    LogCapture log;
    // Only the edited a and the stub in a subfolder, keyed "sub/b", reach the library (two stubs
    // in all); the README, the stub outside engine/main and the file named just ".shader" do not.
    Write("engine/main/a.shader", StubAEdited);
    Write("engine/main/README.md", "notes");
    Write("engine/main/sub/b.shader", StubA);
    Write("other/c.shader", StubA);
    Write("engine/main/.shader", StubA);
    LiveReload::Changes changes = reload.TakeChanges();
    EXPECT_TRUE(changes.filesRead);
    EXPECT_EQ(changes.production, nullptr);
    // The library keeps the same node and gives it the new text, so anything already connected to
    // that node sees the edit.
    EXPECT_EQ(TheShaderLibrary->Get("a"), a);
    EXPECT_EQ(Text("a"), StubAEdited);
    ASSERT_NE(a->GetMetadata(), nullptr);
    // The metadata is analysed again from the new text, not kept from the old one.
    EXPECT_NE(a->GetMetadata()->code.find("vec3(0.5)"), std::string::npos);
    EXPECT_EQ(Text("sub/b"), StubA);
    EXPECT_EQ(TheShaderLibrary->GetStubs().size(), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Stub edited: a"));

    // Nothing new: nothing is read again.
    log.Clear();
    changes = reload.TakeChanges();
    EXPECT_FALSE(changes.filesRead);
    EXPECT_EQ(changes.production, nullptr);
    EXPECT_FALSE(log.Contains("Stub edited"));
}

// A demo.lumo the player can play comes back ready: nodes updated, tempo
// and length read. One it cannot play is refused with the reason and the
// effect, and nothing comes back.
TEST_F(LiveReloadTest, AnEditedDemoComesBackOnlyWhenPlayable) {
    LiveReload reload(folder.string());
    Write("demo.lumo", DemoWithTempo("60"));
    LiveReload::Changes changes = reload.TakeChanges();
    EXPECT_TRUE(changes.filesRead);
    std::unique_ptr<DemoProduction> production = std::move(changes.production);
    ASSERT_NE(production, nullptr);
    EXPECT_NE(production->document, nullptr);
    EXPECT_NE(production->movie, nullptr);
    EXPECT_FALSE(production->nodes.empty());
    EXPECT_EQ(production->beatsPerSecond, 1.0f);
    EXPECT_EQ(production->playLength, 24.0f);

    struct Case {
        std::string text;
        const char* why;
    };
    // Each text is unplayable for a different reason: not JSON at all, no movie, no properties, or
    // a zero tempo.
    const Case cases[] = {
        {"[1, 2", "The edited demo.lumo holds no document"},
        {R"({"nodes": [{"node": "Properties", "id": 2},
            {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}}}]})",
         "demo.lumo has no \"movie\" node: the edited demo cannot play"},
        {R"({"nodes": [{"node": "Movie", "id": 2},
            {"node": "Document", "id": 1, "slots": {"movie": {"connect": 2}}}]})",
         "demo.lumo has no \"properties\" node: the edited demo cannot play"},
        {DemoWithTempo("0"), "demo.lumo has a tempo of 0 BPM: the edited demo cannot play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        Write("demo.lumo", c.text);
        changes = reload.TakeChanges();
        EXPECT_TRUE(changes.filesRead);
        EXPECT_EQ(changes.production, nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.why));
        // The effect must be logged exactly once for each refused edit, not repeated.
        EXPECT_EQ(log.Count("the running production plays on"), 1u);
    }
}

TEST_F(LiveReloadTest, WithoutAFolderNothingIsWatched) {
    LogCapture log;
    // The folder does not exist, so live reload only warns and every TakeChanges returns no
    // production.
    LiveReload reload((folder / "missing").string());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Live reload is off"));
    EXPECT_EQ(reload.TakeChanges().production, nullptr);
}
