#include "system/Interruption.h"
#include "system/ReplacingFile.h"

#include "platform/PlatformProcess.h"
#include "support/ChildProcess.h"
#include "support/SystemFiles.h"
#include "support/TestHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const TestHelper sleepAMinute("stop-test-sleep", [](const std::vector<std::string>&) {
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
});

// In a process of its own: a temporary and a child process group, then the
// stop requests (folder, how many); a run that is not ended waits for ever.
const TestHelper runThatDoesNotStop("run-that-does-not-stop", [](const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        return 2;
    }
    const fs::path folder = arguments[0];
    const int requests = std::stoi(arguments[1]);
    InterruptionHandlers handlers;
    StopWatchdog watchdog("stop-test", 0);
    System::ReplacingFile file;
    std::string error;
    if (!file.Create((folder / "film.mp4").string(), error)) {
        return 90;
    }
    Platform::ChildOptions options;
    options.program = HelperProgram();
    options.arguments = HelperArguments("stop-test-sleep", {});
    options.group = Platform::ChildGroup::Own;
    std::unique_ptr<Platform::ChildProcess> helper = Platform::ChildProcess::Start(options, error);
    if (!helper) {
        return 91;
    }
    std::ofstream(folder / "helper.pid") << helper->Id();
    for (int i = 0; i < requests; ++i) {
        Platform::RequestProcessStop(Platform::CurrentProcessId());
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
});

} // namespace

// One stop request ends a run that does not stop within the grace period, a
// second one at once: exit code 143, the temporary removed, the child
// process group killed.
TEST(StopWatchdog, EndsARunThatDoesNotStopWithItsTemporariesAndChildren) {
    for (int requests : {2, 1}) {
        SCOPED_TRACE(std::to_string(requests) + " stop requests");
        const fs::path folder = MakeTemporaryFolder("lumo-watchdog");
        ASSERT_FALSE(folder.empty());
        ChildProcessOptions options;
        options.program = HelperProgram();
        options.arguments = HelperArguments("run-that-does-not-stop", {folder.string(), std::to_string(requests)});
        // A generous bound: a liveness check, not a measurement.
        options.limitSeconds = 30;
        const ChildProcessResult run = RunChildProcess(options);
        EXPECT_TRUE(run.finished) << "still running 30 s on";
        EXPECT_EQ(run.exitCode, 128 + TerminateSignal);
        std::ifstream in(folder / "helper.pid");
        ProcessId helper = 0;
        in >> helper;
        ASSERT_GT(helper, 0);
        for (int waited = 0; waited < 100 && ProcessRuns(helper); ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(ProcessRuns(helper));
        if (ProcessRuns(helper)) {
            KillProcess(helper);
        }
        in.close();
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "only helper.pid is left";
        fs::remove_all(folder);
    }
}
