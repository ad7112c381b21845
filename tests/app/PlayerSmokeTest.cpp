#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct RunResult {
    bool finished = false; // false: killed after the time limit
    int exitCode = -1;     // -1 when it did not exit normally
    std::string errorOutput;
};

std::string MakeTempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const char* made = mkdtemp(buffer.data());
    return made ? made : "";
}

// Runs the player in folder with one optional argument, under the test's own
// display and SDL's dummy audio driver; a run that hangs is killed.
RunResult RunPlayer(const std::string& folder, const std::string& argument, const std::string& logFolder) {
    std::string errorPath = logFolder + "/stderr.txt";
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!entry.starts_with("SDL_AUDIODRIVER=")) {
            environment.push_back(entry);
        }
    }
    environment.push_back("SDL_AUDIODRIVER=dummy");
    if (!std::getenv("LSAN_OPTIONS")) {
        // Leaks kept for the process's life inside X, Mesa and SDL are not ours.
        environment.push_back("LSAN_OPTIONS=suppressions=" LUMO_SOURCE_DIR
                              "/tools/lsan.supp:print_suppressions=1");
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::string program = LUMO_PLAYER_PATH;
    std::string argumentCopy = argument;
    std::vector<char*> argv = {program.data()};
    if (!argument.empty()) {
        argv.push_back(argumentCopy.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    RunResult result;
    if (spawned != 0) {
        result.errorOutput = "cannot start " + program;
        return result;
    }
    // Generous: a sanitizer build starting X, Mesa and SDL is slow, but a
    // player that does not stop must fail the test rather than block it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (result.finished && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    std::ifstream in(errorPath);
    std::stringstream text;
    text << in.rdbuf();
    result.errorOutput = text.str();
    return result;
}

class PlayerSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run the tests under xvfb-run";
        runFolder = MakeTempFolder("lumo-player-run");
        logFolder = MakeTempFolder("lumo-player-log");
        ASSERT_FALSE(runFolder.empty());
        ASSERT_FALSE(logFolder.empty());
        // The player reads the engine's own stubs from its working folder.
        fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", fs::path(runFolder) / "engine",
                 fs::copy_options::recursive);
    }
    // Every file in the run folder outside engine/.
    std::vector<std::string> FilesWritten() const {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(runFolder)) {
            if (entry.path().filename() != "engine") {
                files.push_back(entry.path().filename().string());
            }
        }
        return files;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(runFolder, ignored);
        fs::remove_all(logFolder, ignored);
    }
    std::string runFolder;
    std::string logFolder;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

} // namespace

TEST_F(PlayerSmoke, StopsCleanlyWithoutDocuments) {
    for (const char* argument : {"", "--window", "--video"}) {
        RunResult run = RunPlayer(runFolder, argument, logFolder);
        const std::string& err = run.errorOutput;
        SCOPED_TRACE(std::string("argument \"") + argument + "\", stderr:\n" + err);
        ASSERT_TRUE(run.finished) << "the player did not stop";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Has(err, "[System::ReadFile():"));
        EXPECT_TRUE(Has(err, "]: Cannot open file for read: loading.lumo\n"));
        EXPECT_TRUE(Has(err, "The demo cannot start without loading.lumo"));
        EXPECT_FALSE(Has(err, "demo.lumo"));
        // Audio is started in the real-time modes only; the dummy driver has a device.
        bool video = std::string(argument) == "--video";
        EXPECT_EQ(Has(err, "]: dev 1: "), !video);
        EXPECT_FALSE(Has(err, "Can't initialize BASS"));
        EXPECT_TRUE(FilesWritten().empty()) << "the player writes nothing here";
    }
}

// Both documents load through the loader; demo.lumo's tempo is read. No node
// class builds movies yet, so the run then ends without an error.
TEST_F(PlayerSmoke, LoadsBothDocuments) {
    std::ofstream(runFolder + "/loading.lumo") << R"({"nodes": [{"node": "Document", "id": 1}]})";
    std::ofstream(runFolder + "/demo.lumo") << R"({"nodes": [
        {"node": "Properties", "id": 5, "slots": {"BPM": {"default": 120}}},
        {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3]}}},
        {"node": "Float", "id": 3, "value": 1.5},
        {"node": "Document", "id": 1,
         "slots": {"graphs": {"connect": [2]}, "properties": {"connect": 5}}}
    ]})";
    RunResult run = RunPlayer(runFolder, "--window", logFolder);
    const std::string& err = run.errorOutput;
    SCOPED_TRACE("stderr:\n" + err);
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(err, "]: Reading file done: loading.lumo\n"));
    EXPECT_TRUE(Has(err, "]: Reading file done: demo.lumo\n"));
    // The three progress lines per document and nothing else from the loader.
    EXPECT_EQ(Count(err, "[JSONDeserializer::"), 6u);
    EXPECT_FALSE(Has(err, "[JsonFields::"));
    EXPECT_EQ(Count(err, "]: Loading nodes...\n"), 2u);
    EXPECT_EQ(Count(err, "]: Loading connections...\n"), 2u);
    EXPECT_EQ(Count(err, "]: Loading done.\n"), 2u);
    EXPECT_TRUE(Has(err, "]: demo.lumo is loaded (120 BPM), but the movie cannot play yet"));
}

// Documents that do not give the player what it needs end the run with an
// error naming the file, never with a crash.
TEST_F(PlayerSmoke, StopsCleanlyOnUnusableDocuments) {
    const std::string valid = R"({"nodes": [{"node": "Properties", "id": 2},
        {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}}}]})";
    struct Case {
        std::string loading;
        std::string demo;
        std::vector<std::string> expected;
        bool demoRead;
    };
    const Case cases[] = {
        {"{}", valid, {"The document has no \"nodes\"", "loading.lumo holds no document"}, false},
        {valid, "[1, 2", {"The document is not valid JSON: ", "demo.lumo holds no document"}, true},
        {valid,
         R"({"nodes": [{"node": "Document", "id": 1}]})",
         {"demo.lumo has no \"properties\" node"},
         true},
    };
    for (const Case& c : cases) {
        std::ofstream(runFolder + "/loading.lumo", std::ios::trunc) << c.loading;
        std::ofstream(runFolder + "/demo.lumo", std::ios::trunc) << c.demo;
        RunResult run = RunPlayer(runFolder, "--video", logFolder);
        const std::string& err = run.errorOutput;
        SCOPED_TRACE("loading.lumo: " + c.loading + "\ndemo.lumo: " + c.demo + "\nstderr:\n" + err);
        ASSERT_TRUE(run.finished) << "the player did not stop";
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& text : c.expected) {
            EXPECT_TRUE(Has(err, text)) << text;
        }
        EXPECT_EQ(Has(err, "Reading file done: demo.lumo"), c.demoRead);
        EXPECT_FALSE(Has(err, "cannot play yet"));
    }
}

// A document chaining many thousands of graphs loads in linear time and is
// walked, updated and released on the player's ordinary stack.
TEST_F(PlayerSmoke, DeepChainsLoadAndRelease) {
    constexpr int Depth = 60000;
    std::ofstream(runFolder + "/loading.lumo") << R"({"nodes": [{"node": "Document", "id": 1}]})";
    std::ofstream demo(runFolder + "/demo.lumo");
    demo << "{\"nodes\": [{\"node\": \"Properties\", \"id\": 0}, {\"node\": \"Graph\", \"id\": 1}";
    for (int i = 2; i <= Depth; ++i) {
        demo << ",\n{\"node\": \"Graph\", \"id\": " << i << ", \"slots\": {\"nodes\": {\"connect\": ["
             << i - 1 << "]}}}";
    }
    demo << ",\n{\"node\": \"Document\", \"id\": -1, \"slots\": {\"graphs\": {\"connect\": [" << Depth
         << "]}, \"properties\": {\"connect\": 0}}}]}";
    demo.close();
    RunResult run = RunPlayer(runFolder, "--video", logFolder);
    SCOPED_TRACE("stderr tail:\n" +
                 run.errorOutput.substr(run.errorOutput.size() > 2000 ? run.errorOutput.size() - 2000 : 0));
    ASSERT_TRUE(run.finished) << "the player did not stop";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.errorOutput, "]: demo.lumo is loaded (135 BPM)"));
}

// The engine's own programs are built before any document is read; a stub
// file missing from engine/main is named once and the run stops cleanly.
TEST_F(PlayerSmoke, StopsCleanlyWithoutAnEngineStub) {
    fs::remove(fs::path(runFolder) / "engine/main/postprocess/depth-of-field.shader");
    std::ofstream(runFolder + "/loading.lumo") << R"({"nodes": [{"node": "Document", "id": 1}]})";
    std::ofstream(runFolder + "/demo.lumo") << R"({"nodes": [{"node": "Document", "id": 1}]})";
    for (const char* argument : {"--window", "--video"}) {
        RunResult run = RunPlayer(runFolder, argument, logFolder);
        const std::string& err = run.errorOutput;
        SCOPED_TRACE(std::string("argument \"") + argument + "\", stderr:\n" + err);
        ASSERT_TRUE(run.finished) << "the player did not stop";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(Count(err, "No shader stub \"postprocess/depth-of-field\" in the library"), 1u);
        EXPECT_FALSE(Has(err, "loading.lumo"));
        EXPECT_TRUE(FilesWritten().empty());
    }
}
