#include "support/SystemFiles.h"

#include "system/File.h"

#include <atomic>
#include <chrono>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

fs::path MakeTemporaryFolder(const std::string& prefix) {
    static std::atomic<unsigned> made{0};
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        return {};
    }
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // create_directory is false for a name that is taken, so the folder
        // is this call's alone.
        const fs::path folder = base / (prefix + std::to_string(System::ProcessId()) + "-" +
                                        std::to_string(++made) + "-" + std::to_string(clock % 1000000));
        if (fs::create_directory(folder, error)) {
            return folder;
        }
    }
    return {};
}

bool MakeNamedPipe(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

void OpenAndCloseNamedPipe(const fs::path& path) {
#ifdef _WIN32
    (void)path;
#else
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        close(writer);
    }
#endif
}
