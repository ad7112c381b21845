#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// "NAME=" of an entry.
std::string EntryName(const std::string& entry) {
    return entry.substr(0, entry.find('=') + 1);
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const bool changed = std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
            return EntryName(change) == EntryName(entry);
        });
        if (!entry.starts_with("ASAN_OPTIONS=") && !changed) {
            environment.push_back(entry);
        }
    }
    environment.insert(environment.end(), changes.begin(), changes.end());
    // In a sanitizer build the program's own exit-time leak check is off:
    // once llvmpipe has compiled shaders, its threads leave allocations that
    // the checker either crashes on (walking their thread-local storage) or
    // reports from a module it can no longer name. The engine code a run goes
    // through is leak-checked in this test process by the unit tests.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asanOptions ? std::string(asanOptions) + ":" : "") +
                          "detect_leaks=0");
    return environment;
}

std::string ReadChildOutput(const std::string& path) {
    if (path.empty()) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ChildProcessResult RunChildProcess(const ChildProcessOptions& options) {
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::string program = options.program;
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const std::string outputPath = options.outputPath.empty() ? "/dev/null" : options.outputPath;
    const std::string errorPath = options.errorPath.empty() ? "/dev/null" : options.errorPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    ChildProcessResult result;
    if (spawned != 0) {
        result.output = result.errorOutput = "cannot start " + program;
        return result;
    }
    if (options.started) {
        options.started(pid);
    }
    int status = 0;
    if (!options.whileRunning && options.limitSeconds <= 0) {
        waitpid(pid, &status, 0);
        result.finished = true;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.limitSeconds);
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result.finished = true;
                break;
            }
            if (options.whileRunning) {
                options.whileRunning(pid);
            }
            if (options.limitSeconds > 0 && std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (result.finished && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.output = ReadChildOutput(options.outputPath);
    result.errorOutput = ReadChildOutput(options.errorPath);
    return result;
}
