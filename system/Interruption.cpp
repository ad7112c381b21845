#include "system/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <semaphore.h>
#include <unistd.h>

namespace {

// The signal that asked the run to stop; 0 while none has.
volatile std::sig_atomic_t interruption = 0;

// What the watchdog and the signal handler share. Everything the handler
// touches is a lock-free atomic or a buffer written before it is published.
std::atomic<bool> watchdogArmed{false};
std::atomic<bool> watchdogQuit{false};
std::atomic<int> watchdogExitCode{0};
sem_t watchdogWake;
bool watchdogWakeMade = false;
char timeoutLine[256];
char secondSignalLine[256];

// Set once the run is being ended: no new temporary is made after.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};

constexpr size_t MaxTemporaries = 32;
constexpr size_t MaxTemporaryPath = 4096;
enum TemporaryState : int { Free = 0, Claimed = 1, Registered = 2 };
struct TemporarySlot {
    std::atomic<int> state{Free};
    char path[MaxTemporaryPath];
};
TemporarySlot temporaries[MaxTemporaries];

constexpr size_t MaxChildGroups = 4;
std::atomic<pid_t> childGroups[MaxChildGroups];

void SleepMilliseconds(long milliseconds) {
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Async-signal-safe: kill, unlink, write and _exit only.
[[noreturn]] void EndNow(int signal, const char* line) {
    ending = true;
    // A temporary being created now shows in the registry within moments.
    for (int i = 0; i < 200 && creating.load() != 0; ++i) {
        SleepMilliseconds(1);
    }
    for (std::atomic<pid_t>& group : childGroups) {
        const pid_t id = group.load();
        if (id > 0) {
            kill(-id, SIGKILL);
        }
    }
    for (TemporarySlot& slot : temporaries) {
        if (slot.state.load() == Registered) {
            unlink(slot.path);
        }
    }
    const ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
    const int code = watchdogExitCode.load();
    _exit(code != 0 ? code : 128 + signal);
}

void OnInterruption(int signal) {
    if (interruption != 0) {
        if (watchdogArmed.load()) {
            EndNow(interruption, secondSignalLine);
        }
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    interruption = signal;
    if (watchdogArmed.load()) {
        sem_post(&watchdogWake);
    }
}

constexpr int InterruptingSignals[2] = {SIGINT, SIGTERM};

} // namespace

InterruptionHandlers::InterruptionHandlers() {
    interruption = 0;
    struct sigaction action {};
    action.sa_handler = &OnInterruption;
    sigemptyset(&action.sa_mask);
    // Libraries below (Mesa, SDL) are not all written for interrupted
    // system calls; a call that blocks for good is the watchdog's to end.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 2; ++i) {
        sigaction(InterruptingSignals[i], &action, &previous[i]);
    }
}

InterruptionHandlers::~InterruptionHandlers() {
    for (size_t i = 0; i < 2; ++i) {
        sigaction(InterruptingSignals[i], &previous[i], nullptr);
    }
}

int InterruptionSignal() {
    return static_cast<int>(interruption);
}

StopWatchdog::StopWatchdog(const char* program, int exitCode) {
    if (!watchdogWakeMade) {
        sem_init(&watchdogWake, 0, 0);
        watchdogWakeMade = true;
    }
    while (sem_trywait(&watchdogWake) == 0) {
    }
    std::snprintf(timeoutLine, sizeof timeoutLine,
                  "%s: still busy %d s after the stop request: ended now, its unfinished files removed\n",
                  program, StopGraceSeconds);
    std::snprintf(secondSignalLine, sizeof secondSignalLine,
                  "%s: a second stop request: ended now, its unfinished files removed\n", program);
    watchdogExitCode = exitCode;
    watchdogQuit = false;
    thread = std::thread([this] { Watch(); });
    watchdogArmed = true;
    // A signal that came before the watchdog was armed still counts.
    if (interruption != 0) {
        sem_post(&watchdogWake);
    }
}

StopWatchdog::~StopWatchdog() {
    watchdogArmed = false;
    watchdogQuit = true;
    sem_post(&watchdogWake);
    thread.join();
}

void StopWatchdog::Watch() {
    while (sem_wait(&watchdogWake) != 0 && errno == EINTR) {
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (watchdogQuit.load()) {
            return;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > StopGraceSeconds ||
            (now.tv_sec - start.tv_sec == StopGraceSeconds && now.tv_nsec >= start.tv_nsec)) {
            break;
        }
        SleepMilliseconds(50);
    }
    if (!watchdogQuit.load()) {
        EndNow(interruption, timeoutLine);
    }
}

bool BeginCreatingTemporary() {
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
    return -1;
}

void ForgetTemporary(int registration) {
    if (registration >= 0 && static_cast<size_t>(registration) < MaxTemporaries) {
        temporaries[registration].state = Free;
    }
}

void RegisterChildGroup(pid_t group) {
    for (std::atomic<pid_t>& slot : childGroups) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, group)) {
            return;
        }
    }
}

void ForgetChildGroup(pid_t group) {
    for (std::atomic<pid_t>& slot : childGroups) {
        pid_t expected = group;
        slot.compare_exchange_strong(expected, 0);
    }
}

FolderScope::FolderScope(const std::string& folder) {
    std::error_code error;
    previous = std::filesystem::current_path(error);
    std::filesystem::current_path(folder, error);
    entered = !error;
}

FolderScope::~FolderScope() {
    std::error_code error;
    if (entered) {
        std::filesystem::current_path(previous, error);
    }
}
