/*
 * Runs a program as a child process through the platform layer and reports how it ended and what
 * it wrote. RunChildProcess copies the caller's options into Platform::ChildOptions and adds the
 * leak-check setting to the environment. It then starts the child and either blocks on Wait or
 * polls Ended, calling the caller's callbacks and applying the time limit. The output files are
 * read only once the child has ended or been killed. The three small functions below pass a
 * process id straight to the platform calls.
 */
#include "support/ChildProcess.h"

#include "platform/PlatformProcess.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// The caller's changes come first, so under the first-entry-wins rule a caller's own ASAN_OPTIONS
// would take precedence over the one added here.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment = changes;
    // In a sanitizer build the program's own exit-time leak check is off:
    // once llvmpipe has compiled shaders, its threads leave allocations that
    // the checker either crashes on (walking their thread-local storage) or
    // reports from a module it can no longer name. The engine code a run goes
    // through is leak-checked in this test process by the unit tests.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    // The test's own options are kept and detect_leaks=0 is appended: with
    // ASAN_OPTIONS=abort_on_error=1 the child gets abort_on_error=1:detect_leaks=0, and with none
    // set it gets just detect_leaks=0.
    environment.push_back(std::string("ASAN_OPTIONS=") + (asanOptions ? std::string(asanOptions) + ":" : "") +
                          "detect_leaks=0");
    return environment;
}

std::string ReadChildOutput(const std::string& path) {
    // An empty path means the stream went nowhere, so there is no file to read.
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
    Platform::ChildOptions start;
    start.program = options.program;
    start.arguments = options.arguments;
    start.folder = options.folder;
    start.environment = ChildEnvironment(options.environment);
    start.input = Platform::ChildStream::Null;
    start.output = options.outputPath.empty() ? Platform::ChildStream::Null : Platform::ChildStream::File;
    start.outputPath = options.outputPath;
    start.error = options.errorPath.empty() ? Platform::ChildStream::Null : Platform::ChildStream::File;
    start.errorPath = options.errorPath;
    start.group = Platform::ChildGroup::Shared;

    ChildProcessResult result;
    std::string error;
    const std::unique_ptr<Platform::ChildProcess> child = Platform::ChildProcess::Start(start, error);
    if (!child) {
        // Both outputs carry the message, while finished stays false and exitCode stays -1.
        result.output = result.errorOutput = "cannot start " + options.program;
        return result;
    }
    if (options.started) {
        options.started(child->Id());
    }
    int exitCode = -1;
    // With neither a callback nor a limit there is nothing to do while the child runs, so a
    // blocking wait suffices.
    if (!options.whileRunning && options.limitSeconds <= 0) {
        exitCode = child->Wait();
        result.finished = true;
    } else {
        // The deadline is computed even without a limit but is consulted only when limitSeconds is
        // positive, so a zero or negative limit with a callback polls until the child ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.limitSeconds);
        for (;;) {
            if (child->Ended(exitCode)) {
                result.finished = true;
                break;
            }
            if (options.whileRunning) {
                options.whileRunning(child->Id());
            }
            if (options.limitSeconds > 0 && std::chrono::steady_clock::now() > deadline) {
                // A killed child leaves finished false, so exitCode keeps its -1.
                child->Kill();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (result.finished) {
        result.exitCode = exitCode;
    }
    result.output = ReadChildOutput(options.outputPath);
    result.errorOutput = ReadChildOutput(options.errorPath);
    return result;
}

void RequestStop(ProcessId process) {
    Platform::RequestProcessStop(process);
}

void KillProcess(ProcessId process) {
    Platform::KillProcess(process);
}

bool ProcessRuns(ProcessId process) {
    return Platform::ProcessRuns(process);
}
