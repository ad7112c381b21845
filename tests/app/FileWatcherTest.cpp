/*
 * Tests Platform::FileWatcher against a fresh folder under the temporary directory. Each test
 * creates a watcher on that folder, changes files, and checks that TakeChanges returns paths
 * relative to the folder, each one once. Lists whose order is not fixed are sorted before they are
 * compared. SetUp prepares the folder and TearDown removes it, ignoring errors.
 */
#include "app/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("lumo-watch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // The name depends only on the random seed, so a folder left by an earlier test or run is
        // cleared before use.
        fs::remove_all(folder);
        // The nested folders exist before any watcher is created, so they must already be watched
        // when Create returns.
        fs::create_directories(folder / "engine" / "main");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Write(const fs::path& relative, const std::string& text) {
        // The temporary stream closes at the end of the statement, so each write is complete
        // before the next line runs.
        std::ofstream(folder / relative) << text;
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
    auto watcher = Platform::FileWatcher::Create(folder.string());
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->TakeChanges().empty());

    Write("engine/main/uber.shader", ":name \"uber\"\n");
    // A second write to the same file must not add a second entry.
    Write("engine/main/uber.shader", ":name \"uber\"\nSHADER {}\n");
    Write("demo.lumo", "{}");
    EXPECT_EQ(Sorted(watcher->TakeChanges()),
              (std::vector<std::string>{"demo.lumo", "engine/main/uber.shader"}));
    // Taking the changes empties them, so nothing new means an empty list.
    EXPECT_TRUE(watcher->TakeChanges().empty());
}

// Editors often write a temporary file and move it over the old one.
TEST_F(FileWatcherTest, ReportsAFileMovedIntoPlace) {
    Write("demo.lumo", "{}");
    auto watcher = Platform::FileWatcher::Create(folder.string());
    ASSERT_TRUE(watcher);
    // The new file is made in the same temporary directory and named after the folder, so the
    // rename stays in one directory tree and runs do not collide.
    fs::path outside = fs::temp_directory_path() / ("lumo-watch-new-" + folder.filename().string());
    std::ofstream(outside) << "{\"nodes\": []}";
    fs::rename(outside, folder / "demo.lumo");
    // Only the destination name is expected, since the source was never inside the watched folder.
    EXPECT_EQ(watcher->TakeChanges(), std::vector<std::string>{"demo.lumo"});
}

TEST_F(FileWatcherTest, WatchesFoldersMadeLater) {
    auto watcher = Platform::FileWatcher::Create(folder.string());
    ASSERT_TRUE(watcher);
    fs::create_directories(folder / "engine" / "main" / "extra");
    Write("engine/main/extra/a.shader", "x");
    // The file may land before the new folder is watched: either way it is
    // reported, once.
    std::vector<std::string> changes = watcher->TakeChanges();
    Write("engine/main/extra/b.shader", "y");
    // Appending the second batch makes the comparison fail if a.shader was reported in both takes.
    for (const std::string& path : watcher->TakeChanges()) {
        changes.push_back(path);
    }
    EXPECT_EQ(Sorted(changes),
              (std::vector<std::string>{"engine/main/extra/a.shader", "engine/main/extra/b.shader"}));
}

TEST_F(FileWatcherTest, AMissingFolderIsRefused) {
    // Create's result is falsy when the folder does not exist.
    EXPECT_FALSE(Platform::FileWatcher::Create((folder / "absent").string()));
}

} // namespace
