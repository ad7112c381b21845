#include "platform/Platform.h"
#include "support/LogCapture.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("lumo-watch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(folder);
        fs::create_directories(folder / "engine" / "main");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Write(const fs::path& relative, const std::string& text) {
        std::ofstream(folder / relative) << text;
    }
    // As live reload watches: the documents and the stub tree.
    std::unique_ptr<Platform::FileWatcher> Watch() {
        return Platform::FileWatcher::Create(folder.string(), {"engine/main"});
    }
    // Notifications are queued by the kernel as the files close; a read
    // right after sees them.
    static std::vector<std::string> Sorted(std::vector<std::string> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    fs::path folder;
};

TEST_F(FileWatcherTest, ReportsEachWrittenFileOnceWithItsPathBelowTheFolder) {
    auto watcher = Watch();
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->TakeChanges().empty());

    Write("engine/main/uber.shader", ":name \"uber\"\n");
    Write("engine/main/uber.shader", ":name \"uber\"\nSHADER {}\n");
    Write("demo.lumo", "{}");
    EXPECT_EQ(Sorted(watcher->TakeChanges()),
              (std::vector<std::string>{"demo.lumo", "engine/main/uber.shader"}));
    EXPECT_TRUE(watcher->TakeChanges().empty());
}

// Editors often write a temporary file and move it over the old one.
TEST_F(FileWatcherTest, ReportsAFileMovedIntoPlace) {
    Write("demo.lumo", "{}");
    auto watcher = Watch();
    ASSERT_TRUE(watcher);
    fs::path outside = fs::temp_directory_path() / ("lumo-watch-new-" + folder.filename().string());
    std::ofstream(outside) << "{\"nodes\": []}";
    fs::rename(outside, folder / "demo.lumo");
    EXPECT_EQ(watcher->TakeChanges(), std::vector<std::string>{"demo.lumo"});
}

TEST_F(FileWatcherTest, WatchesFoldersMadeLater) {
    auto watcher = Watch();
    ASSERT_TRUE(watcher);
    fs::create_directories(folder / "engine" / "main" / "extra");
    Write("engine/main/extra/a.shader", "x");
    // The file may land before the new folder is watched: either way it is
    // reported, once.
    std::vector<std::string> changes = watcher->TakeChanges();
    Write("engine/main/extra/b.shader", "y");
    for (const std::string& path : watcher->TakeChanges()) {
        changes.push_back(path);
    }
    EXPECT_EQ(Sorted(changes),
              (std::vector<std::string>{"engine/main/extra/a.shader", "engine/main/extra/b.shader"}));
}

TEST_F(FileWatcherTest, AMissingFolderIsRefused) {
    EXPECT_FALSE(Platform::FileWatcher::Create((folder / "absent").string(), {"engine/main"}));
}

// Only what live reload reads is watched: files in the working folder
// itself and the stub tree, not other folders, old or new, nor files on the
// way to the tree.
TEST_F(FileWatcherTest, WatchesOnlyTheFolderItselfAndTheTree) {
    fs::create_directories(folder / "other" / "deep");
    auto watcher = Watch();
    ASSERT_TRUE(watcher);
    Write("other/c.shader", "x");
    Write("other/deep/d.shader", "x");
    Write("engine/notes.txt", "x");
    fs::create_directories(folder / "later" / "deeper");
    Write("later/e.shader", "x");
    EXPECT_TRUE(watcher->TakeChanges().empty());
    Write("later/deeper/f.shader", "x");
    Write("engine/main/a.shader", "x");
    Write("demo.lumo", "{}");
    EXPECT_EQ(Sorted(watcher->TakeChanges()),
              (std::vector<std::string>{"demo.lumo", "engine/main/a.shader"}));
}

// The stub tree made (again) while watching is watched from then on; a
// folder moved out of it is no longer reported under its old path, and
// moved back in under its new one.
TEST_F(FileWatcherTest, FollowsTheTreeBeingMadeRemovedAndMoved) {
    fs::remove_all(folder / "engine");
    auto watcher = Watch();
    ASSERT_TRUE(watcher);
    fs::create_directories(folder / "engine" / "main" / "sub");
    Write("engine/main/sub/a.shader", "x");
    EXPECT_EQ(watcher->TakeChanges(), std::vector<std::string>{"engine/main/sub/a.shader"});
    Write("engine/main/sub/b.shader", "x");
    EXPECT_EQ(watcher->TakeChanges(), std::vector<std::string>{"engine/main/sub/b.shader"});

    // Deleted and made again at once, as a checkout does.
    fs::remove_all(folder / "engine");
    fs::create_directories(folder / "engine" / "main");
    EXPECT_TRUE(watcher->TakeChanges().empty());
    Write("engine/main/c.shader", "x");
    EXPECT_EQ(watcher->TakeChanges(), std::vector<std::string>{"engine/main/c.shader"});

    fs::create_directories(folder / "engine" / "main" / "sub");
    EXPECT_TRUE(watcher->TakeChanges().empty());
    fs::rename(folder / "engine" / "main" / "sub", folder / "moved");
    EXPECT_TRUE(watcher->TakeChanges().empty());
    Write("moved/d.shader", "x");
    EXPECT_TRUE(watcher->TakeChanges().empty());
    fs::rename(folder / "moved", folder / "engine" / "main" / "back");
    Write("engine/main/back/e.shader", "x");
    EXPECT_EQ(Sorted(watcher->TakeChanges()),
              (std::vector<std::string>{"engine/main/back/d.shader", "engine/main/back/e.shader"}));
}

// The watches are bounded: at the limit every folder is watched without a
// word; past it one Warning, the first MaxFolders are watched and the rest
// is not, whether found at the start or made later.
TEST_F(FileWatcherTest, WatchesAtMostMaxFoldersWithOneWarning) {
    // The working folder, engine and engine/main count too.
    const size_t below = Platform::FileWatcher::MaxFolders - 3;
    for (size_t i = 0; i < below; ++i) {
        fs::create_directory(folder / "engine" / "main" / std::to_string(i));
    }
    auto writeEverywhere = [&](const char* name) {
        for (size_t i = 0; i <= below + 1; ++i) {
            if (fs::is_directory(folder / "engine" / "main" / std::to_string(i))) {
                Write(fs::path("engine/main") / std::to_string(i) / name, "x");
            }
        }
    };
    LogCapture log;
    auto atTheLimit = Watch();
    ASSERT_TRUE(atTheLimit);
    writeEverywhere("a.shader");
    EXPECT_EQ(atTheLimit->TakeChanges().size(), below);
    EXPECT_EQ(log.Lines().size(), 0u);

    fs::create_directory(folder / "engine" / "main" / std::to_string(below));
    fs::create_directory(folder / "engine" / "main" / std::to_string(below + 1));
    EXPECT_TRUE(atTheLimit->TakeChanges().empty());
    EXPECT_EQ(log.Count("At most 1024 folders are watched for changes"), 1u);
    writeEverywhere("b.shader");
    EXPECT_EQ(atTheLimit->TakeChanges().size(), below);

    log.Clear();
    auto overTheLimit = Watch();
    ASSERT_TRUE(overTheLimit);
    EXPECT_EQ(log.Count("At most 1024 folders are watched for changes"), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "At most 1024 folders"));
    writeEverywhere("c.shader");
    EXPECT_EQ(overTheLimit->TakeChanges().size(), below);
    EXPECT_EQ(log.Lines().size(), 1u);
}

// Links that lead back up (a fan of links to a parent, a cycle, a link to
// the working folder) are followed to each folder once: the watcher starts
// at once and reports edits. A walk that did not end would hang the run, so
// it happens in a child process that ends itself after a minute.
void WatchThroughLinks() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "the watcher did not start within a minute\n");
        std::_Exit(2);
    }).detach();
    const fs::path folder = MakeTemporaryFolder("lumo-links-");
    auto link = [&](const char* target, const char* at) {
        fs::create_directory_symlink(target, folder / at);
    };
    fs::create_directories(folder / "fans");
    fs::create_directories(folder / "engine" / "main" / "loop");
    fs::create_directories(folder / "engine" / "main" / "fan");
    fs::create_directories(folder / "incoming");
    link("..", "fans/a");
    link("..", "fans/b");
    link("../engine/main", "fans/c");
    link("..", "engine/main/loop/back");
    link(".", "engine/main/loop/self");
    link("../fan", "engine/main/loop/across");
    link("..", "engine/main/fan/up1");
    link("..", "engine/main/fan/up2");
    link("../../..", "engine/main/fan/top");
    link("..", "incoming/x");
    link("..", "incoming/y");

    std::string problems;
    auto watcher = Platform::FileWatcher::Create(folder.string(), {"engine/main"});
    if (!watcher) {
        problems += "no watcher\n";
    } else {
        std::ofstream(folder / "engine" / "main" / "a.shader") << "x";
        if (watcher->TakeChanges() != std::vector<std::string>{"engine/main/a.shader"}) {
            problems += "an edited stub is not reported\n";
        }
        // A fan of links moved into the tree while watching.
        fs::rename(folder / "incoming", folder / "engine" / "main" / "incoming");
        watcher->TakeChanges();
        std::ofstream(folder / "engine" / "main" / "loop" / "b.shader") << "x";
        if (watcher->TakeChanges() != std::vector<std::string>{"engine/main/loop/b.shader"}) {
            problems += "an edited stub is not reported after a fan moved in\n";
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::fprintf(stderr, "%swatched through links\n", problems.c_str());
    std::fflush(stderr);
    std::_Exit(problems.empty() ? 0 : 1);
}

TEST(FileWatcherLinks, LinksBackUpAreWatchedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WatchThroughLinks(), ::testing::ExitedWithCode(0), "watched through links");
}

} // namespace
