/*
 * Records, on Linux, which files in a folder are closed after writing while a callback runs. It
 * watches the folder with inotify before the callback and drains the queued events after it. On
 * Windows it fails the test and still runs the callback.
 */
#include "support/FileCloseLog.h"

#include <gtest/gtest.h>

#ifdef _WIN32

// Windows tells no close of a file, only changes: the cases that need this
// order are Linux's.
std::vector<std::string> FilesClosedInOrder(const std::filesystem::path& folder, const std::function<void()>& write) {
    ADD_FAILURE() << "the order of file closes in " << folder << " can only be seen through inotify (Linux)";
    write();
    return {};
}

#else

#include <sys/inotify.h>
#include <unistd.h>

std::vector<std::string> FilesClosedInOrder(const std::filesystem::path& folder, const std::function<void()>& write) {
    std::vector<std::string> names;
    // The watch is non-blocking, so the drain loop below ends when the queue is empty instead of
    // waiting for more events.
    const int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE) < 0) {
        ADD_FAILURE() << "cannot watch " << folder;
        if (watch >= 0) {
            close(watch);
        }
        return names;
    }
    write();
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = read(watch, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: a header followed by len bytes of name, where len is 0 for
            // events about the watched folder itself, which carry no name.
            if (event->len > 0) {
                names.emplace_back(event->name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    return names;
}

#endif
