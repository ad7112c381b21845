/*
 * Checks LoadShaderFolder, which walks a folder tree, reads each file ending in ".shader" into a
 * ShaderLibrary under its relative path without the suffix, and logs each entry it skips. Every
 * test builds its own temporary tree through the fixture, runs the loader while a LogCapture is
 * active, and then compares the library keys and the captured log lines. The cases cover key
 * naming, which files count as stubs, missing or unreadable entries, link cycles, a nesting limit,
 * named pipes and loading into the global engine library.
 */
#include "shaders/ShaderFolder.h"

#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "support/LogCapture.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fixture that owns one temporary root folder per test. The folder name joins the run's random
// seed and the test name, so different tests and different runs never share a tree.
class ShaderFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("lumo-shader-folder-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears whatever an earlier run left behind if it stopped before TearDown,
        // so every test starts from an empty folder.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Writes in binary mode so the line endings stay exactly as given. Missing parent folders are
    // created first, so a deep relative path such as "a/b/c.shader" needs no setup.
    void Write(const std::string& relative, const std::string& text) {
        fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The root with a trailing slash, which is the form the loader uses in its log lines. For
    // example, "sub/ok.shader" is logged as Folder() + "sub/ok.shader".
    std::string Folder() const { return root.string() + "/"; }

    // Returns the keys in GetStubs iteration order. The expected lists below are alphabetical, so
    // these comparisons rely on GetStubs iterating in key order.
    std::vector<std::string> Keys(const ShaderLibrary& library) const {
        std::vector<std::string> keys;
        for (const auto& [key, stub] : library.GetStubs()) {
            keys.push_back(key);
        }
        return keys;
    }

    fs::path root;
};

// Several tests require exactly one Error, so an unrelated error also makes them fail.
size_t ErrorCount(const LogCapture& capture) {
    size_t count = 0;
    for (const LogCapture::Line& line : capture.Lines()) {
        count += line.level == LogLevel::Error ? 1 : 0;
    }
    return count;
}

// The smallest text the analyser accepts: a name statement and an empty SHADER block. The name
// passed in differs from the file name, so a test can tell the key apart from the metadata name.
std::string Stub(const std::string& name) {
    return ":name \"" + name + "\"\nSHADER {}\n";
}

} // namespace

// A key is the relative path with "/" separators and without ".shader", at any depth. Folders that
// hold no stubs add no key.
TEST_F(ShaderFolderTest, KeysArePathsBelowTheFolderWithoutSuffix) {
    Write("uber.shader", Stub("uber"));
    Write("fluid/curl-fragment.shader", Stub("curl"));
    Write("postprocess/depth-of-field.shader", Stub("dof"));
    Write("material/solid/deeper/still/solidPass-vertex.shader", Stub("deep"));
    fs::create_directories(root / "empty" / "nested");

    // The loader must leave the process working folder as it found it, even though it walks nested
    // folders.
    const fs::path workingFolder = fs::current_path();
    ShaderLibrary library;
    LogCapture capture;
    LoadShaderFolder(Folder(), library);
    EXPECT_EQ(fs::current_path(), workingFolder);

    EXPECT_EQ(Keys(library),
              (std::vector<std::string>{"fluid/curl-fragment", "material/solid/deeper/still/solidPass-vertex",
                                        "postprocess/depth-of-field", "uber"}));
    ASSERT_NE(library.Get("fluid/curl-fragment")->GetMetadata(), nullptr);
    EXPECT_EQ(library.Get("fluid/curl-fragment")->GetMetadata()->name, "curl");
    EXPECT_EQ(library.Get("fluid/curl-fragment")->GetSource(), Stub("curl"));
    EXPECT_EQ(capture.Count("Cannot read folder"), 0u);
    // One "Reading file done" line is logged per stub loaded: four files give four lines.
    EXPECT_EQ(capture.Count("Reading file done: "), 4u);

    // Without the trailing slash the keys are the same.
    ShaderLibrary again;
    LoadShaderFolder(root.string(), again);
    EXPECT_EQ(Keys(again), Keys(library));
}

// Only names ending in the lowercase ".shader" are stubs. Upper case and extra letters after the
// suffix both disqualify a file.
TEST_F(ShaderFolderTest, WhatIsNoStub) {
    Write("notes.txt", "plain text");
    Write("CAPS.SHADER", Stub("caps"));
    Write("almost.shaders", Stub("almost"));
    Write("trailing.", "dot");
    Write("sub/ok.shader", Stub("ok"));
    Write("sub/readme.md", "text");
    // An empty file still carries the suffix, so it gets a key like any other stub.
    Write("empty.shader", "");

    ShaderLibrary library;
    LogCapture capture;
    LoadShaderFolder(Folder(), library);
    EXPECT_EQ(Keys(library), (std::vector<std::string>{"empty", "sub/ok"}));
    // An empty stub file makes a node without metadata.
    EXPECT_EQ(library.Get("empty")->GetMetadata(), nullptr);

    // Other plain files (a README beside the stubs) are skipped with an Info
    // line, never an Error; the name ending in a dot without a word.
    EXPECT_EQ(capture.Count("Cannot read folder"), 0u);
    // The four Info lines are for notes.txt, CAPS.SHADER, almost.shaders and sub/readme.md. Each
    // one names the full path.
    EXPECT_EQ(capture.Count("Not a stub file, skipped: "), 4u);
    for (const char* name : {"notes.txt", "CAPS.SHADER", "almost.shaders", "sub/readme.md"}) {
        EXPECT_TRUE(capture.Contains(LogLevel::Info, "Not a stub file, skipped: " + Folder() + name)) << name;
    }
    // "trailing." shows up in no captured line at all, at any level.
    EXPECT_FALSE(capture.Contains("trailing"));
}

// A missing folder leaves the library empty and logs one Error naming the path exactly as passed.
// The same library is then reused for a real folder.
TEST_F(ShaderFolderTest, MissingFolderAndUnreadableStub) {
    ShaderLibrary library;
    LogCapture capture;
    LoadShaderFolder(Folder() + "absent/", library);
    EXPECT_TRUE(library.GetStubs().empty());
    EXPECT_EQ(capture.Count("Cannot read folder: " + Folder() + "absent/"), 1u);

    // A folder that carries the suffix cannot be read as a file and is skipped.
    fs::create_directories(root / "odd.shader");
    Write("good.shader", Stub("good"));
    // Clearing means the checks below see only the second load.
    capture.Clear();
    LoadShaderFolder(Folder(), library);
    EXPECT_EQ(Keys(library), (std::vector<std::string>{"good"}));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "odd.shader"));
}

// The links form cycles: self1 and self2 point back to the root, and a/up points to the root as
// well. The walk must read each real folder once, and it follows a link only into a folder it has
// not yet seen.
TEST_F(ShaderFolderTest, EveryRealFolderIsReadOnce) {
    Write("top.shader", Stub("top"));
    Write("a/stub.shader", Stub("s"));
    const fs::path outside = root.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "x.shader", std::ios::binary) << Stub("x");
    std::error_code error;
    // Two links to "." once made the walk list 2^33 paths; the link up from
    // "a" leads back as well. Only the link to a folder outside the tree adds
    // stubs.
    fs::create_directory_symlink(".", root / "self1", error);
    fs::create_directory_symlink(".", root / "self2", error);
    fs::create_directory_symlink("..", root / "a" / "up", error);
    fs::create_directory_symlink(outside, root / "linked", error);
    // Platforms that refuse directory links skip the test, after first removing the outside folder
    // created above.
    if (error) {
        fs::remove_all(outside);
        GTEST_SKIP() << "no symbolic links here";
    }

    ShaderLibrary library;
    LogCapture capture;
    LoadShaderFolder(Folder(), library);
    // The outside folder is removed right after loading and before any assertion, so a failed
    // expectation cannot leave it behind.
    fs::remove_all(outside);
    // The outside stub is keyed by the path walked ("linked/x"), not by where the link points.
    EXPECT_EQ(Keys(library), (std::vector<std::string>{"a/stub", "linked/x", "top"}));
    EXPECT_EQ(capture.Count("Reading file done: "), 3u);
    // All three repeated folders are reported in a single Error line, listed alphabetically and
    // separated by ", ".
    ASSERT_EQ(ErrorCount(capture), 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Shader folders reached a second time through links, skipped: " + Folder() +
                                     "a/up/, " + Folder() + "self1/, " + Folder() + "self2/"));
}

// Stubs 32 folders deep are still read. The 33rd folder is refused with one Error that names it
// with its trailing slash.
TEST_F(ShaderFolderTest, RealNestingStopsAtAFixedDepth) {
    std::string deep;
    for (int level = 0; level < 32; ++level) {
        deep += "d/";
    }
    Write(deep + "kept.shader", Stub("kept"));
    Write(deep + "d/lost.shader", Stub("lost"));
    ShaderLibrary library;
    LogCapture capture;
    LoadShaderFolder(Folder(), library);
    EXPECT_EQ(Keys(library), std::vector<std::string>{deep + "kept"});
    EXPECT_EQ(ErrorCount(capture), 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Shader folder nested too deeply, skipped: " + Folder() + deep + "d/"));
}

// pipe.shader has the suffix, so the loader examines it and refuses it with one Error. The pipe in
// sub lacks the suffix, so it gets the usual Info line instead.
TEST_F(ShaderFolderTest, NamedPipesAreRefusedWithoutWaiting) {
    Write("good.shader", Stub("good"));
    // Reading either would wait for a writer that never comes.
    ASSERT_TRUE(MakeNamedPipe(root / "pipe.shader"));
    fs::create_directories(root / "sub");
    ASSERT_TRUE(MakeNamedPipe(root / "sub" / "pipe"));
    ShaderLibrary library;
    LogCapture capture;
    LoadShaderFolder(Folder(), library);
    EXPECT_EQ(Keys(library), std::vector<std::string>{"good"});
    EXPECT_EQ(ErrorCount(capture), 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "not a regular file: " + Folder() + "pipe.shader"));
    // A pipe without the suffix is no stub and is never opened.
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "Not a stub file, skipped: " + Folder() + "sub/pipe"));
}

// The overload without a library argument loads into the global TheShaderLibrary. When that is
// null it logs an Error instead of loading.
TEST_F(ShaderFolderTest, EngineLibraryMustExist) {
    // The engine library is moved aside so the global is null for the first call, and it is moved
    // back at the end.
    std::unique_ptr<ShaderLibrary> engineLibrary = std::move(TheShaderLibrary);
    LogCapture capture;
    LoadShaderFolder(Folder());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "No shader library to load into"));

    Write("uber.shader", Stub("uber"));
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    LoadShaderFolder(Folder());
    EXPECT_TRUE(TheShaderLibrary->Contains("uber"));
    TheShaderLibrary = std::move(engineLibrary);
}
