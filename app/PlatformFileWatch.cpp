/*
 * Reports files written under a folder on Linux, using inotify. Create opens a non-blocking
 * descriptor and watches the folder and every folder below it. TakeChanges drains the waiting
 * events and returns the relative paths gathered since the last call, each path only once. Watch
 * descriptors map to folder paths relative to the root, so an event's name is joined to its
 * folder. New folders are watched as they appear, and files already inside them are reported.
 */
#include "app/Platform.h"

#include "system/Log.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace Platform {
namespace {

// IN_CREATE is included only so that new folders are seen; files are reported on close-write or
// move.
constexpr uint32_t FileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

class InotifyWatcher final : public FileWatcher {
public:
    InotifyWatcher(int descriptor, fs::path root) : descriptor(descriptor), root(std::move(root)) {}
    ~InotifyWatcher() override { close(descriptor); }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Watches a folder and everything below it; relative is its path below the root.
    void WatchTree(const std::string& relative, bool reportFiles) {
        if (!WatchFolder(relative)) {
            return;
        }
        std::error_code error;
        fs::recursive_directory_iterator it(root / relative,
                                            fs::directory_options::follow_directory_symlink |
                                                fs::directory_options::skip_permission_denied,
                                            error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            // A path relative to the root, e.g. relative "a" and entry root/a/b/c.txt give
            // "a/b/c.txt".
            std::string below =
                Join(relative, it->path().lexically_relative(root / relative).generic_string());
            if (it->is_directory(error)) {
                WatchFolder(below);
            } else if (reportFiles) {
                // Made before its folder was watched: report it now.
                Add(below);
            }
        }
    }

    std::vector<std::string> TakeChanges() override {
        // Aligned so that the cast of the buffer to inotify_event is aligned.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t length = read(descriptor, buffer, sizeof buffer);
            if (length <= 0) {
                // EAGAIN: nothing more waiting.
                break;
            }
            // Events vary in length: a header plus len bytes of name. The loop ends when the next
            // header does not fit.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // An event whose name runs past the data read is dropped.
                if (at > length) {
                    break;
                }
                Handle(*event);
            }
        }
        std::vector<std::string> taken;
        // Swapping leaves changes empty, so the next call starts fresh.
        taken.swap(changes);
        return taken;
    }

private:
    static std::string Join(const std::string& folder, const std::string& name) {
        // The root is the empty path, so its entries get no leading slash.
        return folder.empty() ? name : folder + "/" + name;
    }

    bool WatchFolder(const std::string& relative) {
        int watch = inotify_add_watch(descriptor, (root / relative).c_str(), FileEvents);
        if (watch < 0) {
            LOG_WARNING("Cannot watch the folder %s for changes: %s", (root / relative).c_str(),
                        std::strerror(errno));
            return false;
        }
        folders[watch] = relative;
        return true;
    }

    void Handle(const inotify_event& event) {
        auto folder = folders.find(event.wd);
        // Events with no name concern the watched folder itself, not an entry in it.
        if (folder == folders.end() || event.len == 0) {
            return;
        }
        std::string path = Join(folder->second, event.name);
        if (event.mask & IN_ISDIR) {
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                WatchTree(path, true);
            }
            return;
        }
        // Reported once written and closed, or moved in (how many editors
        // save), never half-written.
        if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
            Add(path);
        }
    }

    void Add(const std::string& path) {
        // A linear search keeps each path once per batch.
        if (std::find(changes.begin(), changes.end(), path) == changes.end()) {
            changes.push_back(path);
        }
    }

    int descriptor;
    fs::path root;
    // Watch descriptor to folder path relative to the root.
    std::map<int, std::string> folders;
    std::vector<std::string> changes;
};

} // namespace

std::unique_ptr<FileWatcher> FileWatcher::Create(const std::string& folder) {
    std::error_code error;
    // Through the error_code, a missing path is reported as not a folder instead of throwing.
    if (!fs::is_directory(folder, error)) {
        LOG_WARNING("Cannot watch %s for changes: it is not a folder", folder.c_str());
        return nullptr;
    }
    int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        LOG_WARNING("Cannot watch %s for changes: %s", folder.c_str(), std::strerror(errno));
        return nullptr;
    }
    auto watcher = std::make_unique<InotifyWatcher>(descriptor, fs::path(folder));
    // Files present at the start are not reported as changes.
    watcher->WatchTree("", false);
    return watcher;
}

} // namespace Platform
