#include "system/StopSignals.h"

#include "system/Interruption.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace StopSignals {

namespace {

Handler installedHandler = nullptr;
HANDLE wake = nullptr;
HANDLE stopRequest = nullptr; // the named event of StopRequestName
HANDLE stopQuit = nullptr;
HANDLE stopWatcher = nullptr;

// Runs on a thread of its own, which the system makes for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal = InterruptSignal;
        break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        signal = TerminateSignal;
        break;
    default:
        return FALSE;
    }
    const Handler handler = installedHandler;
    if (handler == nullptr || !handler(signal)) {
        return FALSE;
    }
    if (event == CTRL_CLOSE_EVENT) {
        // The system ends the process as soon as this returns: holding it
        // here lets the run end after its current frame (the system still
        // ends it a few seconds on, as the watchdog would).
        for (;;) {
            Sleep(INFINITE);
        }
    }
    return TRUE;
}

// Waits for the named stop event (or Restore's quit) on a thread of its own.
DWORD WINAPI WatchStopRequests(void*) {
    const HANDLE events[2] = {stopQuit, stopRequest};
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        const Handler handler = installedHandler;
        if (handler == nullptr || !handler(TerminateSignal)) {
            // As Ctrl+Break ends a process that does not handle it.
            ExitNow(static_cast<int>(STATUS_CONTROL_C_EXIT));
        }
    }
    return 0;
}

} // namespace

std::string StopRequestName(unsigned long processId) {
    return "Local\\lumo-stop-" + std::to_string(processId);
}

void Install(Handler handler) {
    installedHandler = handler;
    // A process started in a process group of its own ignores Ctrl+C until
    // it says otherwise.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
    const std::string name = StopRequestName(GetCurrentProcessId());
    stopRequest = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    stopQuit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopRequest != nullptr && stopQuit != nullptr) {
        stopWatcher = CreateThread(nullptr, 0, &WatchStopRequests, nullptr, 0, nullptr);
    }
}

void Restore() {
    if (stopWatcher != nullptr) {
        SetEvent(stopQuit);
        WaitForSingleObject(stopWatcher, INFINITE);
        CloseHandle(stopWatcher);
        stopWatcher = nullptr;
    }
    for (HANDLE* handle : {&stopRequest, &stopQuit}) {
        if (*handle != nullptr) {
            CloseHandle(*handle);
            *handle = nullptr;
        }
    }
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    installedHandler = nullptr;
}

void MakeWake() {
    if (wake == nullptr) {
        wake = CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
    }
}

void PostWake() {
    if (wake != nullptr) {
        ReleaseSemaphore(wake, 1, nullptr);
    }
}

void WaitWake() {
    if (wake != nullptr) {
        WaitForSingleObject(wake, INFINITE);
    }
}

void DrainWake() {
    while (wake != nullptr && WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) {
    }
}

void SleepMilliseconds(long milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

void KillChildGroup(std::intptr_t group) {
    TerminateJobObject(reinterpret_cast<HANDLE>(group), 1);
}

void RemoveFile(const char* path) {
    // No allocation: this may run while another thread holds the heap.
    wchar_t wide[4096];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 4096) > 0) {
        DeleteFileW(wide);
    }
}

void WriteError(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void ExitNow(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    for (;;) {
        Sleep(INFINITE);
    }
}

} // namespace StopSignals

#else

#include <csignal>
#include <ctime>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

namespace StopSignals {

namespace {

Handler installedHandler = nullptr;
constexpr int Signals[2] = {SIGINT, SIGTERM};
struct sigaction previous[2];
sem_t wake;
bool wakeMade = false;

static_assert(SIGINT == InterruptSignal && SIGTERM == TerminateSignal,
              "the stop requests carry the signals' own numbers");

void OnSignal(int signal) {
    const Handler handler = installedHandler;
    if (handler == nullptr || !handler(signal)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

void Install(Handler handler) {
    installedHandler = handler;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // Libraries below (Mesa, SDL) are not all written for interrupted
    // system calls; a call that blocks for good is the watchdog's to end.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < 2; ++i) {
        sigaction(Signals[i], &action, &previous[i]);
    }
}

void Restore() {
    for (size_t i = 0; i < 2; ++i) {
        sigaction(Signals[i], &previous[i], nullptr);
    }
    installedHandler = nullptr;
}

std::string StopRequestName(unsigned long processId) {
    return "lumo-stop-" + std::to_string(processId);
}

void MakeWake() {
    if (!wakeMade) {
        sem_init(&wake, 0, 0);
        wakeMade = true;
    }
}

void PostWake() {
    sem_post(&wake);
}

void WaitWake() {
    while (sem_wait(&wake) != 0 && errno == EINTR) {
    }
}

void DrainWake() {
    while (sem_trywait(&wake) == 0) {
    }
}

void SleepMilliseconds(long milliseconds) {
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void KillChildGroup(std::intptr_t group) {
    if (group > 0) {
        kill(-static_cast<pid_t>(group), SIGKILL);
    }
}

void RemoveFile(const char* path) {
    unlink(path);
}

void WriteError(const char* text) {
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void ExitNow(int code) {
    _exit(code);
}

} // namespace StopSignals

#endif
