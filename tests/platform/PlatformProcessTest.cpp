// Child processes as the film's encoder and the program-level tests use them:
// arguments arrive whole, exit codes come back, pipes carry what is written,
// and Kill ends the child with everything it started.

#include "platform/PlatformProcess.h"

#include "support/SystemFiles.h"
#include "support/TestHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Hex keeps every byte of an argument apart from what a text-mode standard
// output makes of line ends.
std::string Hex(const std::string& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += Digits[c >> 4];
        hex += Digits[c & 15];
    }
    return hex;
}

// Sleeps until killed, at most a minute, so that a failed case leaves
// nothing behind for long.
void SleepAMinute() {
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Writes each argument in hex, one space after each.
const TestHelper echoArguments("echo-arguments", [](const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        std::printf("%s ", Hex(argument).c_str());
    }
    return 0;
});

const TestHelper exitWith("exit", [](const std::vector<std::string>& arguments) {
    return arguments.empty() ? 0 : std::atoi(arguments[0].c_str());
});

// Counts the bytes of standard input; the count goes to standard output,
// a word to standard error.
const TestHelper countInput("count-input", [](const std::vector<std::string>&) {
    size_t count = 0;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        count += got;
    }
    std::printf("%zu", count);
    std::fflush(stdout);
    std::fprintf(stderr, "+counted");
    return 0;
});

const TestHelper sleepAMinute("sleep", [](const std::vector<std::string>&) {
    SleepAMinute();
    return 0;
});

// Starts a sleeping grandchild in its own group and job, writes its id to
// the file named, then sleeps.
const TestHelper startGrandchild("start-grandchild", [](const std::vector<std::string>& arguments) {
    Platform::ChildOptions options;
    options.program = HelperProgram();
    options.arguments = HelperArguments("sleep", {});
    options.group = Platform::ChildGroup::Shared;
    std::string error;
    std::unique_ptr<Platform::ChildProcess> grandchild = Platform::ChildProcess::Start(options, error);
    if (!grandchild || arguments.empty()) {
        return 1;
    }
    const fs::path file = arguments[0];
    std::ofstream(fs::path(file).concat(".part")) << grandchild->Id();
    fs::rename(fs::path(file).concat(".part"), file);
    SleepAMinute();
    return 0;
});

Platform::ChildOptions Helper(const std::string& name, const std::vector<std::string>& arguments) {
    Platform::ChildOptions options;
    options.program = HelperProgram();
    options.arguments = HelperArguments(name, arguments);
    return options;
}

} // namespace

// The command line is quoted as the Microsoft C runtime splits it again.
TEST(PlatformProcess, WindowsCommandLinesQuoteAsTheRuntimeSplits) {
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"ffmpeg.exe", "-i", "pipe:0"}, "ffmpeg.exe -i pipe:0"},
        {{"C:\\Program Files\\ffmpeg.exe", "a b"}, "\"C:\\Program Files\\ffmpeg.exe\" \"a b\""},
        {{"x", ""}, "x \"\""},
        {{"x", "a\"b"}, "x \"a\\\"b\""},
        {{"x", "a\\b"}, "x a\\b"},
        {{"x", "a\\\\\"b"}, "x \"a\\\\\\\\\\\"b\""},
        {{"x", "end\\ here\\"}, "x \"end\\ here\\\\\""},
        {{"x", "\\\\server\\share\\"}, "x \\\\server\\share\\"},
        {{"x", "tab\there"}, "x \"tab\there\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::WindowsCommandLine(c.arguments), c.line) << c.line;
    }
}

// Spaces, quotes, backslashes and empty arguments reach the child whole.
TEST(PlatformProcess, ArgumentsReachTheChildWhole) {
    const std::vector<std::vector<std::string>> cases = {
        {"plain"},
        {"with space", "two  spaces", ""},
        {"quote\"inside", "\"quoted\"", "'single'"},
        {"trailing\\", "\\\\server\\share\\", "a\\\\\"b", "back\\slash"},
        {"tab\there", "star*", "semi;colon", "&|<>^%"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        Platform::ChildOptions options = Helper("echo-arguments", arguments);
        options.output = Platform::ChildStream::Pipe;
        std::string error;
        std::unique_ptr<Platform::ChildProcess> child = Platform::ChildProcess::Start(options, error);
        ASSERT_TRUE(child) << error;
        std::string expected;
        for (const std::string& argument : arguments) {
            expected += Hex(argument) + " ";
        }
        EXPECT_EQ(child->ReadOutputToEnd(4096), expected) << arguments[0];
        EXPECT_EQ(child->Wait(), 0);
    }
}

TEST(PlatformProcess, ExitCodesComeBack) {
    for (int code : {0, 1, 3, 130, 143}) {
        std::string error;
        std::unique_ptr<Platform::ChildProcess> child =
            Platform::ChildProcess::Start(Helper("exit", {std::to_string(code)}), error);
        ASSERT_TRUE(child) << error;
        EXPECT_EQ(child->Wait(), code);
        int again = -2;
        EXPECT_TRUE(child->Ended(again));
        EXPECT_EQ(again, code);
    }
    std::string error;
    Platform::ChildOptions missing;
    missing.program = (fs::temp_directory_path() / "lumo-no-such-program").string();
    EXPECT_EQ(Platform::ChildProcess::Start(missing, error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Input written while the child runs arrives whole (far more than a pipe
// holds); standard error may go where standard output goes.
TEST(PlatformProcess, PipesCarryWhatIsWritten) {
    Platform::ChildOptions options = Helper("count-input", {});
    options.input = Platform::ChildStream::Pipe;
    options.output = Platform::ChildStream::Pipe;
    options.error = Platform::ChildStream::AsOutput;
    std::string error;
    std::unique_ptr<Platform::ChildProcess> child = Platform::ChildProcess::Start(options, error);
    ASSERT_TRUE(child) << error;
    std::string output;
    std::thread reader([&] { output = child->ReadOutputToEnd(4096); });
    const std::string block(1 << 20, 'x');
    EXPECT_TRUE(child->WriteInput(block.data(), block.size(), error)) << error;
    EXPECT_TRUE(child->WriteInput(block.data(), 5, error)) << error;
    child->CloseInput();
    EXPECT_EQ(child->Wait(), 0);
    reader.join();
    EXPECT_EQ(output, std::to_string((1 << 20) + 5) + "+counted");
}

// A child that takes no more input shows as a failed write, never as a
// signal that ends the writer.
TEST(PlatformProcess, WritingToAnEndedChildFails) {
    Platform::ChildOptions options = Helper("exit", {"0"});
    options.input = Platform::ChildStream::Pipe;
    std::string error;
    std::unique_ptr<Platform::ChildProcess> child = Platform::ChildProcess::Start(options, error);
    ASSERT_TRUE(child) << error;
    EXPECT_EQ(child->Wait(), 0);
    const std::string block(1 << 20, 'x');
    EXPECT_FALSE(child->WriteInput(block.data(), block.size(), error));
    EXPECT_FALSE(error.empty());
}

// Kill ends the child and the process it started.
TEST(PlatformProcess, KillEndsTheChildAndWhatItStarted) {
    const fs::path folder = MakeTemporaryFolder("lumo-process");
    ASSERT_FALSE(folder.empty());
    const fs::path idFile = folder / "grandchild.id";
    std::string error;
    std::unique_ptr<Platform::ChildProcess> child =
        Platform::ChildProcess::Start(Helper("start-grandchild", {idFile.string()}), error);
    ASSERT_TRUE(child) << error;
    // Liveness bounds, not measurements.
    for (int i = 0; i < 600 && !fs::exists(idFile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(idFile));
    int64_t grandchild = 0;
    std::ifstream(idFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Platform::ProcessRuns(grandchild));
    int code = 0;
    EXPECT_FALSE(child->Ended(code));
    child->Kill();
    EXPECT_TRUE(child->Ended(code));
    EXPECT_NE(code, 0);
    for (int i = 0; i < 200 && Platform::ProcessRuns(grandchild); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(Platform::ProcessRuns(grandchild));
    if (Platform::ProcessRuns(grandchild)) {
        Platform::KillProcess(grandchild);
    }
    fs::remove_all(folder);
}
