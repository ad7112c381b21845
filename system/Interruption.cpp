/*
 * Holds the stop state that the signal handler, the watchdog thread and the rest of the run share,
 * using only atomics and fixed buffers so the handler can read it. The first SIGINT or SIGTERM is
 * recorded, and an armed watchdog is woken; the watchdog waits StopGraceSeconds and then ends the
 * process, or a second signal ends it at once from the handler. Ending kills the registered child
 * groups, removes the registered temporaries, writes one line and exits. Temporaries go through
 * BeginCreatingTemporary, RegisterTemporary and EndCreatingTemporary so a file being made is not
 * missed. FolderScope changes the working folder and changes it back.
 */
#include "system/Interruption.h"

#include "system/StopSignals.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The signal that asked the run to stop; 0 while none has.
std::atomic<int> interruption{0};

// What the watchdog and the signal handler share. Everything the handler
// touches is a lock-free atomic or a buffer written before it is published.
std::atomic<bool> watchdogArmed{false};
std::atomic<bool> watchdogQuit{false};
std::atomic<int> watchdogExitCode{0};
char timeoutLine[256];
char secondSignalLine[256];

// Set once the run is being ended: no new temporary is made after.
std::atomic<bool> ending{false};
// The number of temporaries being made right now; EndNow waits for it to reach 0.
std::atomic<int> creating{0};

constexpr size_t MaxTemporaries = 32;
constexpr size_t MaxTemporaryPath = 4096;
// A slot is Claimed while its path is being copied, so the ending removes only Registered slots,
// whose paths are complete.
enum TemporaryState : int { Free = 0, Claimed = 1, Registered = 2 };
struct TemporarySlot {
    std::atomic<int> state{Free};
    char path[MaxTemporaryPath];
};
TemporarySlot temporaries[MaxTemporaries];

constexpr size_t MaxChildGroups = 4;
std::atomic<std::intptr_t> childGroups[MaxChildGroups];

// Async-signal-safe: only StopSignals' calls and atomics.
[[noreturn]] void EndNow(int signal, const char* line) {
    // Set before the wait, so any BeginCreatingTemporary from here on backs out and the count can
    // only fall.
    ending = true;
    // A temporary being created now shows in the registry within moments.
    for (int i = 0; i < 200 && creating.load() != 0; ++i) {
        StopSignals::SleepMilliseconds(1);
    }
    for (std::atomic<std::intptr_t>& group : childGroups) {
        const std::intptr_t id = group.load();
        if (id != 0) {
            StopSignals::KillChildGroup(id);
        }
    }
    for (TemporarySlot& slot : temporaries) {
        if (slot.state.load() == Registered) {
            StopSignals::RemoveFile(slot.path);
        }
    }
    StopSignals::WriteError(line);
    const int code = watchdogExitCode.load();
    // With exitCode 0, SIGTERM (15) exits with 143 and SIGINT (2) with 130.
    StopSignals::ExitNow(code != 0 ? code : 128 + signal);
}

// Returns true only for the first signal since the handlers were installed; later ones return
// false.
bool OnInterruption(int signal) {
    if (interruption != 0) {
        if (watchdogArmed.load()) {
            // Passes the first signal's number, so SIGINT followed by SIGTERM still exits with
            // 130.
            EndNow(interruption, secondSignalLine);
        }
        return false;
    }
    interruption = signal;
    if (watchdogArmed.load()) {
        StopSignals::PostWake();
    }
    return true;
}

} // namespace

const char* StopSignalName(int signal) {
    return signal == InterruptSignal ? "SIGINT" : signal == TerminateSignal ? "SIGTERM" : "a signal";
}

InterruptionHandlers::InterruptionHandlers() {
    interruption = 0;
    StopSignals::Install(&OnInterruption);
}

InterruptionHandlers::~InterruptionHandlers() {
    StopSignals::Restore();
}

int InterruptionSignal() {
    return interruption.load();
}

StopWatchdog::StopWatchdog(const char* program, int exitCode) {
    StopSignals::MakeWake();
    // Clears wakes left over from an earlier watchdog, so Watch does not start its clock on a
    // stale one.
    StopSignals::DrainWake();
    std::snprintf(timeoutLine, sizeof timeoutLine,
                  "%s: still busy %d s after the stop request: ended now, its unfinished files removed\n",
                  program, StopGraceSeconds);
    std::snprintf(secondSignalLine, sizeof secondSignalLine,
                  "%s: a second stop request: ended now, its unfinished files removed\n", program);
    watchdogExitCode = exitCode;
    watchdogQuit = false;
    thread = std::thread([this] { Watch(); });
    // Armed only once the thread exists; the check below catches a signal that came before this.
    watchdogArmed = true;
    // A signal that came before the watchdog was armed still counts.
    if (interruption != 0) {
        StopSignals::PostWake();
    }
}

StopWatchdog::~StopWatchdog() {
    // Disarmed first, so a signal arriving during teardown neither posts nor ends the process.
    watchdogArmed = false;
    watchdogQuit = true;
    // Wakes Watch whether it is still blocked on the wake or polling, so join returns.
    StopSignals::PostWake();
    thread.join();
}

void StopWatchdog::Watch() {
    StopSignals::WaitWake();
    // Polls every 50 ms rather than sleeping the whole grace, so the destructor's quit is seen
    // within about 50 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(StopGraceSeconds);
    for (;;) {
        if (watchdogQuit.load()) {
            return;
        }
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        StopSignals::SleepMilliseconds(50);
    }
    // Checked again because quit may have been set during the last sleep.
    if (!watchdogQuit.load()) {
        EndNow(interruption, timeoutLine);
    }
}

bool BeginCreatingTemporary() {
    // Counted before ending is checked: either this call sees ending, or EndNow sees the count and
    // waits.
    ++creating;
    if (ending.load()) {
        --creating;
        return false;
    }
    return true;
}

void EndCreatingTemporary() {
    --creating;
}

int RegisterTemporary(const char* path) {
    const size_t length = std::strlen(path);
    // The path and its terminating 0 must fit in the slot's 4096 bytes.
    if (length >= MaxTemporaryPath) {
        return -1;
    }
    for (size_t i = 0; i < MaxTemporaries; ++i) {
        int expected = Free;
        if (temporaries[i].state.compare_exchange_strong(expected, Claimed)) {
            std::memcpy(temporaries[i].path, path, length + 1);
            temporaries[i].state = Registered;
            return static_cast<int>(i);
        }
    }
    // All 32 slots are taken; the file is then not removed at the end.
    return -1;
}

void ForgetTemporary(int registration) {
    // -1 and other out-of-range values are ignored, so a failed registration can be passed here
    // too.
    if (registration >= 0 && static_cast<size_t>(registration) < MaxTemporaries) {
        temporaries[registration].state = Free;
    }
}

// Takes the first empty slot; with all 4 taken, the group is not registered.
void RegisterChildGroup(std::intptr_t group) {
    for (std::atomic<std::intptr_t>& slot : childGroups) {
        std::intptr_t expected = 0;
        if (slot.compare_exchange_strong(expected, group)) {
            return;
        }
    }
}

void ForgetChildGroup(std::intptr_t group) {
    for (std::atomic<std::intptr_t>& slot : childGroups) {
        std::intptr_t expected = group;
        // Clears every slot that holds group, leaving others untouched.
        slot.compare_exchange_strong(expected, 0);
    }
}

FolderScope::FolderScope(const std::string& folder) {
    std::error_code error;
    // The folder to go back to is read before anything changes.
    previous = std::filesystem::current_path(error);
    std::filesystem::current_path(folder, error);
    // When folder cannot be entered, entered stays false and the destructor leaves the working
    // folder alone.
    entered = !error;
}

FolderScope::~FolderScope() {
    std::error_code error;
    if (entered) {
        std::filesystem::current_path(previous, error);
    }
}
