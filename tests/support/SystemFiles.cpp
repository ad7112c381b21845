/*
 * Makes the files, folders and mounts that tests need from the operating system. Temporary names
 * join the prefix, the process id and a per-function atomic counter (folders also add part of a
 * steady-clock reading). Creation itself refuses a taken name, so a clash just moves on to the
 * next counter value. SmallDisk mounts a 1 MiB tmpfs at construction when the process runs as root
 * outside Windows. Fill then remounts it at its used bytes plus a margin, and the destructor
 * detaches it only when the mount succeeded.
 */
#include "support/SystemFiles.h"

#include "system/File.h"
#include "system/Utf16.h"

#include <atomic>
#include <chrono>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

fs::path MakeTemporaryFolder(const std::string& prefix) {
    // Shared by every call in the process, so one process does not try the same name twice, while
    // the process id keeps different processes apart.
    static std::atomic<unsigned> made{0};
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        return {};
    }
    // Read once per call: the counter is what varies between attempts. Only the last six decimal
    // digits go into the name, e.g. a reading of 123456789 gives 456789.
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
    // After 100 refused names, or if every create_directory call fails with an error, the caller
    // gets an empty path.
    return {};
}

fs::path MakeTemporaryFile(const std::string& prefix) {
    static std::atomic<unsigned> made{0};
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path file =
            base / (prefix + std::to_string(System::ProcessId()) + "-" + std::to_string(++made) + ".tmp");
        // Exclusive creation fails for a name that exists, so a returned path is a file this call
        // made. Only the name is kept; the descriptor is closed at once.
        const int descriptor = System::CreateExclusive(System::Utf8FromPath(file));
        if (descriptor >= 0) {
            System::CloseFile(descriptor);
            return file;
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
    // O_NONBLOCK makes the open fail at once, instead of waiting, when no reader has the pipe
    // open; there is then nothing to close.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        close(writer);
    }
#endif
}

bool SmallDisk::Possible() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

SmallDisk::SmallDisk(const fs::path& where) : path(where) {
    fs::create_directories(path);
#ifndef _WIN32
    // Stays false when not root or when the mount fails, and the destructor then leaves the folder
    // alone.
    mounted = Possible() && mount("lumo-test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
#endif
}

SmallDisk::~SmallDisk() {
#ifndef _WIN32
    if (mounted) {
        // MNT_DETACH unmounts lazily, so files still open inside do not stop it.
        umount2(path.c_str(), MNT_DETACH);
    }
#endif
}

bool SmallDisk::Fill(unsigned long spare) {
#ifdef _WIN32
    (void)spare;
    return false;
#else
    struct statvfs stats {};
    if (statvfs(path.c_str(), &stats) != 0) {
        return false;
    }
    // Bytes in use are the blocks taken times the fragment size. E.g. 3 blocks of 4096 bytes in
    // use and spare 1000 give size=13288.
    const unsigned long used = (stats.f_blocks - stats.f_bfree) * stats.f_frsize;
    const std::string options = "size=" + std::to_string(used + spare);
    // MS_REMOUNT resizes the tmpfs in place and keeps the files already in it.
    return mount("lumo-test", path.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
#endif
}
