#include "system/ReplacingFile.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTemporaryFolder("lumo-replacing-");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
    fs::path folder;
};

} // namespace

// Each temporary is new, beside the final name, and the final name only
// changes at the commit; two writers of one name never share a file.
TEST_F(ReplacingFileTest, TemporariesAreNewAndTheFinalNameChangesAtTheCommit) {
    const fs::path path = folder / "film.mp4";
    std::ofstream(path) << "old";
    System::ReplacingFile first;
    System::ReplacingFile second;
    std::string error;
    ASSERT_TRUE(first.Create(path.string(), error)) << error;
    ASSERT_TRUE(second.Create(path.string(), error)) << error;
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    EXPECT_EQ(fs::path(first.TemporaryPath()).parent_path(), folder);
    EXPECT_TRUE(first.TemporaryPath().ends_with(".part"));
    const std::string one = "first";
    const std::string two = "second";
    ASSERT_TRUE(first.Write(reinterpret_cast<const uint8_t*>(one.data()), one.size(), error));
    ASSERT_TRUE(second.Write(reinterpret_cast<const uint8_t*>(two.data()), two.size(), error));
    EXPECT_EQ(Read(path), "old");
    ASSERT_TRUE(second.Commit(error)) << error;
    EXPECT_EQ(Read(path), "second");
    ASSERT_TRUE(first.Commit(error)) << error;
    EXPECT_EQ(Read(path), "first");
    EXPECT_EQ(Entries(), 1u) << "no temporary is left";
}

// A link at the final name is replaced, never written through; a name that
// cannot take the file (a folder) leaves it as it was and no temporary.
TEST_F(ReplacingFileTest, ALinkIsReplacedAndAFailedRenameLeavesNothing) {
    const fs::path precious = folder / "demo.lumo";
    std::ofstream(precious) << "production";
    fs::create_symlink(precious, folder / "frame.png");
    const std::string bytes = "picture";
    std::string error;
    ASSERT_TRUE(System::ReplaceFile((folder / "frame.png").string(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error))
        << error;
    EXPECT_EQ(Read(precious), "production");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "frame.png")));
    EXPECT_EQ(Read(folder / "frame.png"), "picture");

    fs::create_directory(folder / "taken.png");
    EXPECT_FALSE(System::ReplaceFile((folder / "taken.png").string(),
                                     reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(folder / "taken.png"));
    EXPECT_EQ(Entries(), 3u) << "no temporary is left";

    System::ReplacingFile discarded;
    ASSERT_TRUE(discarded.Create((folder / "gone.png").string(), error));
    discarded.Discard();
    EXPECT_EQ(Entries(), 3u);
    EXPECT_FALSE(fs::exists(folder / "gone.png"));
}

// The probe tells whether a name can be written before any work starts, and
// leaves the folder as it found it: no temporary, nothing at the name, an
// existing file or link untouched.
TEST_F(ReplacingFileTest, TheProbeRefusesAFolderOrAMissingFolderAndLeavesNothing) {
    std::ofstream(folder / "old.png") << "old";
    fs::create_symlink(folder / "old.png", folder / "link.png");
    fs::create_directory(folder / "taken.png");
    struct Case {
        const char* name;
        bool takes;
    };
    const Case cases[] = {
        {"new.png", true},    {"old.png", true},          {"link.png", true},
        {"taken.png", false}, {"missing/new.png", false},
    };
    const size_t before = Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(System::FolderTakesFile((folder / c.name).string(), error), c.takes);
        EXPECT_EQ(error.empty(), c.takes) << error;
        EXPECT_EQ(Entries(), before);
    }
    EXPECT_EQ(Read(folder / "old.png"), "old");
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
}
