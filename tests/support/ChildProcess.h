#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How a test starts a program (the player, the checker, the profiler, a
// script) in a process of its own, for what only a process shows: exit
// codes, signals, the command line, standard output. Built on the platform
// layer's child processes (platform/PlatformProcess.h), so that it runs on
// every system the programs run on.

// The system's id of a process.
using ProcessId = int64_t;
struct ChildProcessOptions {
    std::string program;                // the executable's path, also its argv[0]
    std::vector<std::string> arguments; // after argv[0]
    std::string folder;                 // its working folder; empty: the test's own
    std::string outputPath;             // standard output goes to this file; empty: nowhere
    std::string errorPath;              // standard error likewise; standard input is always /dev/null
    // "NAME=value" entries, each in place of the test's own entry of that
    // name; of two entries of one name the first counts.
    std::vector<std::string> environment;
    // Called once with the process id as soon as it was started.
    std::function<void(ProcessId)> started;
    // Called with the process id every 20 ms or so while it runs.
    std::function<void(ProcessId)> whileRunning;
    // A process still running after this many seconds is killed, so a program
    // that does not stop fails its test rather than blocking it; 0: no limit.
    int limitSeconds = 0;
};

struct ChildProcessResult {
    bool finished = false; // false: killed at the time limit, or never started
    int exitCode = -1;     // -1 when it did not exit by itself
    // What it wrote to outputPath and errorPath (empty when they were not
    // given); both "cannot start PROGRAM" when it could not be started.
    std::string output;
    std::string errorOutput;
};

// Starts the program with the test's environment, changed as options say and
// with the sanitizers' exit-time leak check off, and waits for its end or its
// time limit.
ChildProcessResult RunChildProcess(const ChildProcessOptions& options);

// A stop request to a running process, as a termination request makes one
// (Platform::RequestProcessStop: SIGTERM, or on Windows its named stop
// event): it exits with 143 (128 + TerminateSignal) when it stops for it.
void RequestStop(ProcessId process);
// Ends a process at once.
void KillProcess(ProcessId process);
// Whether the process still runs (a process that ended and was not yet
// waited for does not).
bool ProcessRuns(ProcessId process);
