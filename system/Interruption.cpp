#include "system/Interruption.h"

#include <csignal>

namespace {

// The signal that asked the run to stop; 0 while none has.
volatile std::sig_atomic_t interruption = 0;

void OnInterruption(int signal) {
    if (interruption != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    interruption = signal;
}

constexpr int InterruptingSignals[2] = {SIGINT, SIGTERM};

} // namespace

InterruptionHandlers::InterruptionHandlers() {
    interruption = 0;
    struct sigaction action {};
    action.sa_handler = &OnInterruption;
    sigemptyset(&action.sa_mask);
    // Libraries below (Mesa, SDL) are not all written for interrupted
    // system calls.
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
