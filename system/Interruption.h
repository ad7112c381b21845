#pragma once

#include <filesystem>
#include <signal.h>
#include <string>

// SIGINT and SIGTERM for tools that stop between steps (lumo-check,
// lumo-render): while an InterruptionHandlers lives, the first such signal is
// only noted (InterruptionSignal), and a second one ends the process at
// once, as if nobody listened. SDL would turn the signals into a quit event
// nobody reads; handlers of its own keep SDL from installing one (SDL only
// takes signals nobody handles). One at a time.
class InterruptionHandlers {
public:
    // Clears a signal noted before.
    InterruptionHandlers();
    // Puts back the handlers there were.
    ~InterruptionHandlers();
    InterruptionHandlers(const InterruptionHandlers&) = delete;
    InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;

private:
    struct sigaction previous[2];
};

// The signal that asked to stop (SIGINT or SIGTERM); 0 while none has.
int InterruptionSignal();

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
