#include "system/Interruption.h"
#include "system/ReplacingFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Whether a process id still names a live process (a zombie is over).
bool Lives(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// In a process of its own: a temporary and a child process group, then the
// signals; a run that is not ended waits for ever.
[[noreturn]] void RunThatDoesNotStop(const fs::path& folder, int signals) {
    InterruptionHandlers handlers;
    StopWatchdog watchdog("stop-test", 0);
    System::ReplacingFile file;
    std::string error;
    if (!file.Create((folder / "film.mp4").string(), error)) {
        _exit(90);
    }
    const pid_t helper = fork();
    if (helper == 0) {
        setpgid(0, 0);
        for (;;) {
            pause();
        }
    }
    setpgid(helper, helper);
    RegisterChildGroup(helper);
    std::ofstream(folder / "helper.pid") << helper;
    for (int i = 0; i < signals; ++i) {
        raise(SIGTERM);
    }
    for (;;) {
        pause();
    }
}

} // namespace

// One stop request ends a run that does not stop within the grace period, a
// second one at once: exit code 143, the temporary removed, the child
// process group killed.
TEST(StopWatchdog, EndsARunThatDoesNotStopWithItsTemporariesAndChildren) {
    for (int signals : {2, 1}) {
        SCOPED_TRACE(std::to_string(signals) + " signals");
        std::string pattern = (fs::temp_directory_path() / "lumo-watchdog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const fs::path folder = pattern;
        const pid_t run = fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
            RunThatDoesNotStop(folder, signals);
        }
        // A generous bound: a liveness check, not a measurement.
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; waited < 600 && (done = waitpid(run, &status, WNOHANG)) == 0; ++waited) {
            usleep(50000);
        }
        if (done == 0) {
            kill(run, SIGKILL);
            waitpid(run, &status, 0);
        }
        EXPECT_EQ(done, run) << "still running 30 s on";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        std::ifstream in(folder / "helper.pid");
        pid_t helper = 0;
        in >> helper;
        ASSERT_GT(helper, 0);
        for (int waited = 0; waited < 100 && Lives(helper); ++waited) {
            usleep(10000);
        }
        EXPECT_FALSE(Lives(helper));
        if (Lives(helper)) {
            kill(helper, SIGKILL);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "only helper.pid is left";
        fs::remove_all(folder);
    }
}
