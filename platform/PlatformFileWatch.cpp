#include "platform/Platform.h"

#include "system/Log.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace Platform {
namespace {

// IN_MOVED_FROM: a folder moved away is no longer watched under its old path.
constexpr uint32_t FileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE;

// True when path is a folder or file somewhere below folder ("" is the root).
bool IsBelow(const std::string& path, const std::string& folder) {
    if (folder.empty()) {
        return !path.empty();
    }
    return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

class InotifyWatcher final : public FileWatcher {
public:
    InotifyWatcher(int descriptor, fs::path root, std::vector<std::string> trees)
        : descriptor(descriptor), root(std::move(root)), trees(std::move(trees)) {}
    ~InotifyWatcher() override { close(descriptor); }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // The root folder itself, then the way to each tree and the tree. Files
    // already there are not changes.
    bool Start() {
        Watch watch = WatchFolder("");
        if (watch == Watch::Missing) {
            LOG_WARNING("Cannot watch %s for changes: it is not a folder", root.c_str());
        }
        if (watch != Watch::Added) {
            return false;
        }
        for (const std::string& tree : trees) {
            WatchTowards(tree, false);
        }
        return true;
    }

    std::vector<std::string> TakeChanges() override {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t length = read(descriptor, buffer, sizeof buffer);
            if (length <= 0) {
                // EAGAIN: nothing more waiting.
                break;
            }
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (at > length) {
                    break;
                }
                Handle(*event);
            }
        }
        std::vector<std::string> taken;
        taken.swap(changes);
        return taken;
    }

private:
    // A folder is known by its device and inode, whatever path (link) led
    // to it: each is watched once, which is what ends a walk through links
    // that lead back up.
    using FolderId = std::pair<dev_t, ino_t>;
    struct Folder {
        std::string path; // below the root
        FolderId id;
    };
    enum class Watch {
        Added,   // newly watched: its contents are still to be walked
        Known,   // watched already, under this or another path
        Missing, // not there (any more), or not a folder
        Refused, // the system refused (logged)
        Full,    // MaxFolders are watched (said once)
    };

    static std::string Join(const std::string& folder, const std::string& name) {
        return folder.empty() ? name : folder + "/" + name;
    }

    bool InTree(const std::string& path) const {
        return std::any_of(trees.begin(), trees.end(),
                           [&](const std::string& tree) { return path == tree || IsBelow(path, tree); });
    }

    // The folders on the way from the root to tree, then the tree itself;
    // stops where the way does not go on (yet).
    void WatchTowards(const std::string& tree, bool reportFiles) {
        for (size_t slash = tree.find('/'); slash != std::string::npos; slash = tree.find('/', slash + 1)) {
            Watch watch = WatchFolder(tree.substr(0, slash));
            if (watch != Watch::Added && watch != Watch::Known) {
                return;
            }
        }
        WatchTree(tree, reportFiles);
    }

    // Watches a folder and every folder below it, following links, each
    // folder once; relative is its path below the root. The walk lists at
    // most MaxFolders folders, so it ends whatever the links.
    void WatchTree(const std::string& relative, bool reportFiles) {
        if (WatchFolder(relative) != Watch::Added) {
            return;
        }
        std::vector<std::string> unlisted{relative};
        while (!unlisted.empty()) {
            const std::string folder = std::move(unlisted.back());
            unlisted.pop_back();
            std::error_code error;
            fs::directory_iterator it(root / folder, fs::directory_options::skip_permission_denied, error);
            for (; !error && it != fs::directory_iterator(); it.increment(error)) {
                std::string below = Join(folder, it->path().filename().string());
                std::error_code kindError;
                if (it->is_directory(kindError)) {
                    Watch watch = WatchFolder(below);
                    if (watch == Watch::Added) {
                        unlisted.push_back(std::move(below));
                    } else if (watch == Watch::Full) {
                        return;
                    }
                } else if (reportFiles) {
                    // Made before its folder was watched: report it now.
                    Add(below);
                }
            }
        }
    }

    Watch WatchFolder(const std::string& relative) {
        const fs::path path = root / relative;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return Watch::Missing;
        }
        const FolderId id{info.st_dev, info.st_ino};
        if (watchedIds.contains(id)) {
            return Watch::Known;
        }
        if (folders.size() >= MaxFolders) {
            if (!limitSaid) {
                LOG_WARNING("At most %zu folders are watched for changes: %s and the folders found after it "
                            "are not watched",
                            MaxFolders, path.c_str());
                limitSaid = true;
            }
            return Watch::Full;
        }
        int watch = inotify_add_watch(descriptor, path.c_str(), FileEvents | IN_ONLYDIR);
        if (watch < 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return Watch::Missing;
            }
            LOG_WARNING("Cannot watch the folder %s for changes: %s", path.c_str(), std::strerror(errno));
            return Watch::Refused;
        }
        if (folders.contains(watch)) {
            // The folder was replaced by one already watched since stat.
            return Watch::Known;
        }
        folders[watch] = Folder{relative, id};
        watchedIds.insert(id);
        return Watch::Added;
    }

    // A folder made or moved in: watched when it is in a tree or on the way
    // to one.
    void WatchNewFolder(const std::string& path) {
        if (InTree(path)) {
            WatchTree(path, true);
            return;
        }
        for (const std::string& tree : trees) {
            if (IsBelow(tree, path)) {
                WatchTowards(tree, true);
            }
        }
    }

    // The folder at path, and those below it, were moved away: their
    // notifications would carry the old paths.
    void ForgetFolder(const std::string& path) {
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->second.path == path || IsBelow(it->second.path, path)) {
                inotify_rm_watch(descriptor, it->first);
                watchedIds.erase(it->second.id);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Handle(const inotify_event& event) {
        if (event.mask & IN_IGNORED) {
            // The folder was deleted (or unwatched above): its inode may
            // come back as another folder.
            auto gone = folders.find(event.wd);
            if (gone != folders.end()) {
                watchedIds.erase(gone->second.id);
                folders.erase(gone);
            }
            return;
        }
        auto folder = folders.find(event.wd);
        if (folder == folders.end() || event.len == 0) {
            return;
        }
        std::string path = Join(folder->second.path, event.name);
        if (event.mask & IN_ISDIR) {
            if (event.mask & IN_MOVED_FROM) {
                ForgetFolder(path);
            } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                WatchNewFolder(path);
            }
            return;
        }
        // Reported once written and closed, or moved in (how many editors
        // save), never half-written; only in the root and the trees, not on
        // the way to them.
        if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && (folder->second.path.empty() || InTree(path))) {
            Add(path);
        }
    }

    void Add(const std::string& path) {
        if (std::find(changes.begin(), changes.end(), path) == changes.end()) {
            changes.push_back(path);
        }
    }

    int descriptor;
    fs::path root;
    std::vector<std::string> trees;
    std::map<int, Folder> folders;
    std::set<FolderId> watchedIds;
    // The limit is said once a run, however often it is reached.
    bool limitSaid = false;
    std::vector<std::string> changes;
};

// "a/b/" and "a//b" are "a/b".
std::string TreePath(const std::string& tree) {
    std::string path;
    size_t start = 0;
    while (start <= tree.size()) {
        size_t end = std::min(tree.find('/', start), tree.size());
        if (end > start) {
            path =
                path.empty() ? tree.substr(start, end - start) : path + "/" + tree.substr(start, end - start);
        }
        start = end + 1;
    }
    return path;
}

} // namespace

std::unique_ptr<FileWatcher> FileWatcher::Create(const std::string& folder,
                                                 const std::vector<std::string>& trees) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        LOG_WARNING("Cannot watch %s for changes: it is not a folder", folder.c_str());
        return nullptr;
    }
    int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        LOG_WARNING("Cannot watch %s for changes: %s", folder.c_str(), std::strerror(errno));
        return nullptr;
    }
    std::vector<std::string> treePaths;
    for (const std::string& tree : trees) {
        if (std::string path = TreePath(tree); !path.empty()) {
            treePaths.push_back(std::move(path));
        }
    }
    // The descriptor is the watcher's from here on.
    auto watcher = std::make_unique<InotifyWatcher>(descriptor, fs::path(folder), std::move(treePaths));
    if (!watcher->Start()) {
        return nullptr;
    }
    return watcher;
}

} // namespace Platform
