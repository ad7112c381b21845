/*
 * Tests System's file functions against real files in a fresh temporary folder per test. It covers
 * ReadFile's buffers, limits and error logs, folder listing by pattern, file kind and identity
 * through links, and writing opens that refuse links and taken names. Each failure case runs under
 * its own LogCapture and expects exactly one Error line whose message starts with a fixed text and
 * ends with the path. Named pipes, symbolic and hard links and /dev/zero stand in for non-regular
 * or aliased files, so the cases rely on a POSIX file system.
 */
#include "system/File.h"
#include "support/LogCapture.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder below the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        path = MakeTemporaryFolder("lumo-file-test-").string();
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ignored);
    }
    // Joins with a slash, so Path("main/") ends in "/" as ReadFilesInFolder's folder arguments do.
    std::string Path(const std::string& relative = "") const { return path + "/" + relative; }
    void Write(const std::string& relative, const std::string& contents) const {
        std::ofstream out(Path(relative), std::ios::binary);
        out << contents;
    }
    void MakeFolder(const std::string& relative) const { fs::create_directories(Path(relative)); }

private:
    std::string path;
};

} // namespace

TEST(ReadFile, ReadsWholeFilesWithATerminatingZero) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"text.lumo", "{\"a\": 1}\n"},
        {"empty.lumo", ""},
        {"binary.bin", std::string("a\0b\0\xff", 5)},
    };
    for (const Case& c : cases) {
        folder.Write(c.name, c.contents);
        LogCapture capture;
        System::FileBuffer file = System::ReadFile(folder.Path(c.name));
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file.size, c.contents.size()) << c.name;
        EXPECT_EQ(file.View(), c.contents) << c.name;
        // The buffer holds one byte past size, set to zero, so text can be used as a C string; the
        // binary case shows that embedded zeros still count in size.
        EXPECT_EQ(file.data[file.size], 0) << c.name;
        // A successful read is logged at Info level with the full path.
        EXPECT_TRUE(capture.Contains(LogLevel::Info, "Reading file done: " + folder.Path(c.name))) << c.name;
    }
    // A symbolic link to a regular file reads like the file.
    fs::create_symlink("text.lumo", folder.Path("link.lumo"));
    // The link target is relative, so it is resolved against the link's own folder.
    EXPECT_EQ(System::ReadFile(folder.Path("link.lumo")).View(), cases[0].contents);
}

TEST(ReadFile, FailuresAreLoggedAndGiveNoBuffer) {
    TempFolder folder;
    folder.MakeFolder("a folder");
    // A sparse file: large to the reader, no space on disk.
    { std::ofstream out(folder.Path("huge.bin"), std::ios::binary); }
    // A file of exactly MaxFileSize is already refused, with a message starting "File too large to
    // read".
    fs::resize_file(folder.Path("huge.bin"), System::MaxFileSize);
    // Opening a named pipe for reading would wait for a writer forever.
    ASSERT_TRUE(MakeNamedPipe(folder.Path("pipe.lumo")));
    fs::create_symlink("pipe.lumo", folder.Path("link-to-pipe.lumo"));
    // A dangling link is reported as an open failure, not as a non-regular file.
    fs::create_symlink("missing.lumo", folder.Path("dangling.lumo"));

    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {folder.Path("missing.lumo"), "Cannot open file for read: "},
        {"", "Cannot open file for read: "},
        {folder.Path("a folder"), "Cannot read file, it is not a regular file: "},
        {folder.Path("pipe.lumo"), "Cannot read file, it is not a regular file: "},
        {folder.Path("link-to-pipe.lumo"), "Cannot read file, it is not a regular file: "},
        {"/dev/zero", "Cannot read file, it is not a regular file: "},
        {folder.Path("dangling.lumo"), "Cannot open file for read: "},
        {folder.Path("huge.bin"), "File too large to read"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        System::FileBuffer file = System::ReadFile(c.path);
        EXPECT_FALSE(file) << c.path;
        EXPECT_EQ(file.data, nullptr) << c.path;
        // ASSERT rather than EXPECT, because the next lines read Lines()[0].
        ASSERT_EQ(capture.Lines().size(), 1u) << c.path;
        const std::string& message = capture.Lines()[0].message;
        EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error) << message;
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // For the empty path, ends_with("") is always true, so only the prefix is checked there.
        EXPECT_TRUE(message.ends_with(c.path)) << message;
    }
}

TEST(ReadFilesInFolder, MatchesPatterns) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // "*" matches "." and "..", and a leading dot needs no special care. Matching is
    // case-sensitive and covers the whole name, e.g. "a.shader.txt" fails "*.shader" while
    // "x.shader.shader" passes.
    const Case cases[] = {
        {"a.shader", "*", true},
        {".", "*", true},
        {"..", "*", true},
        {"a.shader", "*.shader", true},
        {".shader", "*.shader", true},
        {"a.Shader", "*.shader", false},
        {"a.shader.txt", "*.shader", false},
        {"a.shaders", "*.shader", false},
        {"x.shader.shader", "*.shader", true},
        {".", "*.shader", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "abc", true},
        {"abcd", "abc", false},
        {"", "*", true},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System::MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

TEST(ReadFilesInFolder, AppendsFolderAndNameForEveryMatch) {
    TempFolder temp;
    temp.MakeFolder("main/fluid");
    temp.MakeFolder("main/empty");
    temp.Write("main/uber.shader", "u");
    temp.Write("main/notes.txt", "n");
    temp.Write("main/fluid/curl-fragment.shader", "c");
    std::string main = temp.Path("main/");
    fs::path workingFolder = fs::current_path();

    LogCapture capture;
    std::vector<std::string> list = {"kept"};
    // Matches are appended after what the list holds, sorted by name, as folder plus name with no
    // separator added, so the folder argument carries its trailing slash.
    System::ReadFilesInFolder(main, "*", list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", main + ".", main + "..", main + "empty", main + "fluid",
                                              main + "notes.txt", main + "uber.shader"}));

    list.clear();
    System::ReadFilesInFolder(main, "*.shader", list);
    // Only the top folder is searched: fluid/curl-fragment.shader is not found.
    EXPECT_EQ(list, (std::vector<std::string>{main + "uber.shader"}));

    // An empty folder still lists "." and "..", so "*" finds something.
    list.clear();
    System::ReadFilesInFolder(main + "empty/", "*", list);
    EXPECT_EQ(list, (std::vector<std::string>{main + "empty/.", main + "empty/.."}));
    EXPECT_TRUE(capture.Lines().empty());
    // The listing must leave the process's working folder as it was.
    EXPECT_EQ(fs::current_path(), workingFolder);
}

TEST(ReadFilesInFolder, FailuresAreLoggedAndAppendNothing) {
    TempFolder temp;
    temp.MakeFolder("main/empty");
    temp.Write("main/notes.txt", "n");
    fs::path workingFolder = fs::current_path();
    struct Case {
        std::string folder;
        const char* pattern;
    };
    // A folder with no match counts as a failure too, logged like one that cannot be read, and so
    // does a file named as a folder, with or without a slash.
    const Case cases[] = {
        {temp.Path("missing/"), "*"},           {temp.Path("main/notes.txt/"), "*"}, // a file is not a folder
        {temp.Path("main/notes.txt"), "*"},     {"", "*"},
        {temp.Path("main/"), "*.shader"}, // nothing matches
        {temp.Path("main/empty/"), "*.shader"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        std::vector<std::string> list = {"kept"};
        System::ReadFilesInFolder(c.folder, c.pattern, list);
        EXPECT_EQ(list, std::vector<std::string>{"kept"}) << c.folder;
        ASSERT_EQ(capture.Lines().size(), 1u) << c.folder;
        EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
        EXPECT_EQ(capture.Lines()[0].message, "Cannot read folder: " + c.folder);
        EXPECT_EQ(fs::current_path(), workingFolder);
    }
}

// A caller's own size limit (the player's for documents, the shader folder's
// for stubs) refuses a longer file before anything is allocated for it.
TEST(ReadFile, ACallersLimitRefusesLongerFiles) {
    TempFolder folder;
    folder.Write("ten.lumo", "0123456789");
    // A file of exactly the limit is read; one byte over is refused before reading.
    EXPECT_EQ(System::ReadFile(folder.Path("ten.lumo"), 10).View(), "0123456789");
    LogCapture capture;
    EXPECT_FALSE(System::ReadFile(folder.Path("ten.lumo"), 9));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
    // Searched in the printed line; the message gives both the file's size and the limit.
    EXPECT_NE(capture.Lines()[0].text.find("File too large to read (10 bytes, over the limit of 9 bytes): " +
                                           folder.Path("ten.lumo")),
              std::string::npos);
}

// A file is one file by every name and link that leads to it, and only by
// those; a link is seen as one only where links are not followed.
TEST(FileStatus, KindsAndIdentityFollowLinksWhereTheySay) {
    TempFolder folder;
    folder.Write("a.lumo", "a");
    folder.Write("b.lumo", "b");
    folder.MakeFolder("sub");
    fs::create_symlink("a.lumo", folder.Path("link.lumo"));
    fs::create_hard_link(folder.Path("a.lumo"), folder.Path("hard.lumo"));

    struct Case {
        std::string name;
        System::FileKind followed;
        System::FileKind itself;
    };
    const Case cases[] = {
        {"a.lumo", System::FileKind::Regular, System::FileKind::Regular},
        {"link.lumo", System::FileKind::Regular, System::FileKind::Link},
        {"hard.lumo", System::FileKind::Regular, System::FileKind::Regular},
        {"sub", System::FileKind::Folder, System::FileKind::Folder},
        {"missing", System::FileKind::Missing, System::FileKind::Missing},
    };
    for (const Case& c : cases) {
        System::FileStatus status;
        // StatusOf follows links and returns false only for the missing name, while still setting
        // kind to Missing.
        EXPECT_EQ(System::StatusOf(folder.Path(c.name), status), c.followed != System::FileKind::Missing)
            << c.name;
        EXPECT_EQ(status.kind, c.followed) << c.name;
        // KindOfName does not follow links, so link.lumo is the only case whose two kinds differ.
        EXPECT_EQ(System::KindOfName(folder.Path(c.name)), c.itself) << c.name;
    }
    System::FileStatus a;
    System::FileStatus link;
    System::FileStatus hard;
    System::FileStatus b;
    ASSERT_TRUE(System::StatusOf(folder.Path("a.lumo"), a));
    ASSERT_TRUE(System::StatusOf(folder.Path("link.lumo"), link));
    ASSERT_TRUE(System::StatusOf(folder.Path("hard.lumo"), hard));
    ASSERT_TRUE(System::StatusOf(folder.Path("b.lumo"), b));
    // The symbolic and the hard link both reach a.lumo, so they share its identity; b.lumo is
    // another file and differs.
    EXPECT_EQ(a.identity, link.identity);
    EXPECT_EQ(a.identity, hard.identity);
    EXPECT_NE(a.identity, b.identity);
    // The size is that of the followed file: the one byte "a".
    EXPECT_EQ(a.size, 1u);
}

// Nothing that holds a name is written through a link, and a new file is
// never one that was there.
TEST(FileStatus, WritingOpensRefuseLinksAndTakenNames) {
    TempFolder folder;
    folder.Write("precious.lumo", "keep");
    fs::create_symlink("precious.lumo", folder.Path("link.log"));
    fs::create_symlink("nowhere.log", folder.Path("dangling.log"));

    System::FileStatus status;
    for (const char* name : {"link.log", "dangling.log"}) {
        // Cleared first, so the check sees the value this call set.
        errno = 0;
        EXPECT_EQ(System::OpenForWriting(folder.Path(name), status), -1) << name;
        // ELOOP shows the open refused to follow a final symbolic link, whether or not its target
        // exists.
        EXPECT_EQ(errno, ELOOP) << name;
        errno = 0;
        EXPECT_EQ(System::CreateExclusive(folder.Path(name)), -1) << name;
        // EEXIST even for the dangling link: the link's own name counts as taken.
        EXPECT_EQ(errno, EEXIST) << name;
    }
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(folder.Path("nowhere.log")));

    // A name that does not exist is created, and status describes the newly opened file.
    const int made = System::OpenForWriting(folder.Path("new.log"), status);
    ASSERT_GE(made, 0);
    EXPECT_EQ(status.kind, System::FileKind::Regular);
    EXPECT_TRUE(System::WriteAll(made, "line\n", 5));
    EXPECT_TRUE(System::CloseFile(made));
    const int again = System::OpenForWriting(folder.Path("new.log"), status);
    ASSERT_GE(again, 0);
    EXPECT_EQ(status.size, 5u); // not emptied by the open
    // EmptyFile truncates through the descriptor; the size is checked by name after closing.
    EXPECT_TRUE(System::EmptyFile(again));
    EXPECT_TRUE(System::CloseFile(again));
    EXPECT_EQ(fs::file_size(folder.Path("new.log")), 0u);
    // The link's target kept its contents through every refused open.
    EXPECT_EQ(System::ReadFile(folder.Path("precious.lumo")).View(), "keep");
}
