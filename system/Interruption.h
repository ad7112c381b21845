#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

// The stop requests, by the numbers of the signals that make them on Linux
// and that their exit codes (128 + the number) tell: SIGINT (Ctrl+C) and
// SIGTERM. On Windows Ctrl+C counts as SIGINT, Ctrl+Break and the console
// closing as SIGTERM.
constexpr int InterruptSignal = 2;
constexpr int TerminateSignal = 15;
// "SIGINT", "SIGTERM", or "a signal" for any other number.
const char* StopSignalName(int signal);

// SIGINT and SIGTERM for tools that stop between steps (lumo-check,
// lumo-render): while an InterruptionHandlers lives, the first such signal is
// only noted (InterruptionSignal), and a second one ends the process at
// once, as if nobody listened. SDL would turn the signals into a quit event
// nobody reads; handlers of its own keep SDL from installing one (SDL only
// takes signals nobody handles). One at a time. (The operating system's
// side is system/StopSignals.h.)
class InterruptionHandlers {
public:
    // Clears a signal noted before.
    InterruptionHandlers();
    // Puts back the handlers there were.
    ~InterruptionHandlers();
    InterruptionHandlers(const InterruptionHandlers&) = delete;
    InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;
};

// The signal that asked to stop (SIGINT or SIGTERM); 0 while none has.
int InterruptionSignal();

// How long a program may take to stop once asked to: a frame or a write that
// is still busy this long after the first SIGINT or SIGTERM is not waited for.
constexpr int StopGraceSeconds = 5;

// Ends a run that does not stop by itself. While a StopWatchdog lives
// (with InterruptionHandlers around it), the first SIGINT or SIGTERM arms
// it; when the run is still going StopGraceSeconds later, or at a second
// signal, it ends the process: every child process group registered below
// is killed, every registered temporary file removed, one line naming the
// program goes to standard error, and the process exits with exitCode (0:
// 128 + the signal's number). Only whole files are then left: an output is
// only ever renamed into place once whole. The signal handler only posts a
// semaphore; the ending runs on the watchdog's thread (or, at a second
// signal, in the handler, with async-signal-safe calls only). One at a time.
class StopWatchdog {
public:
    // program: the name the line starts with, e.g. "lumo-render".
    StopWatchdog(const char* program, int exitCode);
    // Disarms it; a run that stopped by itself is not ended.
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

private:
    void Watch();
    std::thread thread;
};

// A temporary file the watchdog removes when it ends the run. Call
// BeginCreatingTemporary before creating one (false: the run is being ended,
// create nothing) and EndCreatingTemporary once it exists or failed, so that
// the watchdog never removes the files before one that is being made shows.
bool BeginCreatingTemporary();
void EndCreatingTemporary();
// The registration, or -1 when the path is too long or too many are
// registered (the file is then not removed by the watchdog).
int RegisterTemporary(const char* path);
void ForgetTemporary(int registration);

// A child process group the watchdog kills when it ends the run (on Linux
// its process group id, on Windows its job object's handle): register it
// once started, and forget it before its leader is reaped or its handle
// closed (either may name another group after).
void RegisterChildGroup(std::intptr_t group);
void ForgetChildGroup(std::intptr_t group);

// Makes current the folder a run was started for, and goes back after.
class FolderScope {
public:
    explicit FolderScope(const std::string& folder);
    ~FolderScope();
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;
    bool Entered() const { return entered; }

private:
    std::filesystem::path previous;
    bool entered = false;
};
