#include "platform/Platform.h"

#include "system/File.h"
#include "system/Log.h"
#include "system/Utf16.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace Platform {
namespace {

// True when path is a folder or file somewhere below folder ("" is the root).
bool IsBelow(const std::string& path, const std::string& folder) {
    if (folder.empty()) {
        return !path.empty();
    }
    return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

// What is watched and what is reported, the same on every system: the root
// folder, the folders on the way to each tree and every folder of the
// trees, each folder once, at most MaxFolders. The system's part watches
// one folder at a time and turns its notifications into the calls below.
class TreeWatcher : public FileWatcher {
public:
    TreeWatcher(fs::path root, std::vector<std::string> trees) : root(std::move(root)), trees(std::move(trees)) {}

    // The root folder itself, then the way to each tree and the tree. Files
    // already there are not changes.
    bool Start() {
        Watch watch = WatchFolder("");
        if (watch == Watch::Missing) {
            LOG_WARNING("Cannot watch %s for changes: it is not a folder", System::Utf8FromPath(root).c_str());
        }
        if (watch != Watch::Added) {
            return false;
        }
        for (const std::string& tree : trees) {
            WatchTowards(tree, false);
        }
        return true;
    }

protected:
    // The system's watch of one folder: its id (never one in use), or -1
    // with missing set when the folder is not there (any more) and reason
    // otherwise.
    virtual int AddWatch(const fs::path& path, bool& missing, std::string& reason) = 0;
    virtual void RemoveWatch(int watch) = 0;

    // A folder is known by its identity (device and inode), whatever path
    // (link) led to it: each is watched once, which is what ends a walk
    // through links that lead back up.
    struct Folder {
        std::string path; // below the root
        System::FileIdentity id;
    };

    static std::string Join(const std::string& folder, const std::string& name) {
        return folder.empty() ? name : folder + "/" + name;
    }

    bool InTree(const std::string& path) const {
        return std::any_of(trees.begin(), trees.end(),
                           [&](const std::string& tree) { return path == tree || IsBelow(path, tree); });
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
                RemoveWatch(it->first);
                watchedIds.erase(it->second.id);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The system ended the watch (the folder was deleted): its identity
    // may come back as another folder.
    void FolderGone(int watch) {
        auto gone = folders.find(watch);
        if (gone != folders.end()) {
            watchedIds.erase(gone->second.id);
            folders.erase(gone);
        }
    }

    // A file written and closed, or moved in, in the folder watched as
    // watch: reported when it is in the root or a tree, not on the way to
    // one.
    void FileWritten(const std::string& folder, const std::string& path) {
        if (folder.empty() || InTree(path)) {
            Add(path);
        }
    }

    void Add(const std::string& path) {
        if (std::find(changes.begin(), changes.end(), path) == changes.end()) {
            changes.push_back(path);
        }
    }

    std::vector<std::string> TakeReported() {
        std::vector<std::string> taken;
        taken.swap(changes);
        return taken;
    }

    fs::path root;
    std::map<int, Folder> folders;

private:
    enum class Watch {
        Added,   // newly watched: its contents are still to be walked
        Known,   // watched already, under this or another path
        Missing, // not there (any more), or not a folder
        Refused, // the system refused (logged)
        Full,    // MaxFolders are watched (said once)
    };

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
            fs::directory_iterator it(root / System::PathFromUtf8(folder),
                                      fs::directory_options::skip_permission_denied, error);
            for (; !error && it != fs::directory_iterator(); it.increment(error)) {
                std::string below = Join(folder, System::Utf8FromPath(it->path().filename()));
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
        const fs::path path = root / System::PathFromUtf8(relative);
        const std::string name = System::Utf8FromPath(path);
        System::FileStatus info;
        if (!System::StatusOf(name, info) || info.kind != System::FileKind::Folder) {
            return Watch::Missing;
        }
        if (watchedIds.contains(info.identity)) {
            return Watch::Known;
        }
        if (folders.size() >= MaxFolders) {
            if (!limitSaid) {
                LOG_WARNING("At most %zu folders are watched for changes: %s and the folders found after it "
                            "are not watched",
                            MaxFolders, name.c_str());
                limitSaid = true;
            }
            return Watch::Full;
        }
        bool missing = false;
        std::string reason;
        const int watch = AddWatch(path, missing, reason);
        if (watch < 0) {
            if (missing) {
                return Watch::Missing;
            }
            LOG_WARNING("Cannot watch the folder %s for changes: %s", name.c_str(), reason.c_str());
            return Watch::Refused;
        }
        if (folders.contains(watch)) {
            // The folder was replaced by one already watched since it was
            // looked at.
            return Watch::Known;
        }
        folders[watch] = Folder{relative, info.identity};
        watchedIds.insert(info.identity);
        return Watch::Added;
    }

    std::vector<std::string> trees;
    std::set<System::FileIdentity> watchedIds;
    // The limit is said once a run, however often it is reached.
    bool limitSaid = false;
    std::vector<std::string> changes;
};

#ifdef _WIN32

// The system's message for error, without its line end.
std::string SystemErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 && text ? System::Utf8FromWide(std::wstring_view(text, length))
                                             : "system error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// ReadDirectoryChangesW on every watched folder (not its subtree: the walk
// above decides which folders are watched, links followed as on Linux), all
// completing into one port that TakeChanges reads without waiting.
//
// Windows has no "written and closed": a file added or changed is held
// until no program has it open for writing any more (an open that shares
// reading only then succeeds), so a file is never reported half-written.
class DirectoryChangeWatcher final : public TreeWatcher {
public:
    DirectoryChangeWatcher(HANDLE port, fs::path root, std::vector<std::string> trees)
        : TreeWatcher(std::move(root), std::move(trees)), port(port) {}
    ~DirectoryChangeWatcher() override {
        for (auto& [id, watch] : watches) {
            Close(std::move(watch));
        }
        CloseHandle(port);
        // Their reads may still end into them.
        for (std::unique_ptr<DirectoryWatch>& watch : abandoned) {
            (void)watch.release();
        }
    }
    DirectoryChangeWatcher(const DirectoryChangeWatcher&) = delete;
    DirectoryChangeWatcher& operator=(const DirectoryChangeWatcher&) = delete;

    std::vector<std::string> TakeChanges() override {
        for (;;) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* overlapped = nullptr;
            const BOOL done = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
            if (!overlapped) {
                break; // nothing more waiting
            }
            const int id = static_cast<int>(key);
            auto found = watches.find(id);
            if (found == watches.end()) {
                // A watch removed since: what it read is gone with it.
                continue;
            }
            if (!done) {
                // The folder was deleted or cannot be read any more.
                found->second->reading = false;
                RemoveWatch(id);
                FolderGone(id);
                continue;
            }
            DirectoryWatch& watch = *found->second;
            watch.reading = false;
            // The notifications are taken out before the next read is
            // started into the same buffer; a read of 0 bytes means the
            // buffer overflowed and they are lost, as on Linux.
            std::vector<std::pair<DWORD, std::string>> events;
            for (DWORD at = 0; bytes > 0 && at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
                const auto* event = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watch.buffer + at);
                if (at + offsetof(FILE_NOTIFY_INFORMATION, FileName) + event->FileNameLength > bytes) {
                    break;
                }
                events.emplace_back(event->Action,
                                    System::Utf8FromWide(std::wstring_view(
                                        event->FileName, event->FileNameLength / sizeof(wchar_t))));
                if (event->NextEntryOffset == 0) {
                    break;
                }
                at += event->NextEntryOffset;
            }
            if (!Read(watch)) {
                RemoveWatch(id);
                FolderGone(id);
            }
            for (const auto& [action, name] : events) {
                Handle(id, action, name);
            }
        }
        CheckHeldFiles();
        return TakeReported();
    }

private:
    static constexpr DWORD BufferBytes = 16384;
    static constexpr DWORD Notifications =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
        FILE_NOTIFY_CHANGE_SIZE;
    static constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    struct DirectoryWatch {
        HANDLE folder = INVALID_HANDLE_VALUE;
        // Waited on only when a read is cancelled.
        HANDLE event = nullptr;
        OVERLAPPED overlapped{};
        bool reading = false; // a read was started and its completion not taken yet
        alignas(DWORD) unsigned char buffer[BufferBytes];
    };

    bool Read(DirectoryWatch& watch) {
        watch.overlapped = OVERLAPPED{};
        watch.overlapped.hEvent = watch.event;
        ResetEvent(watch.event);
        watch.reading = ReadDirectoryChangesW(watch.folder, watch.buffer, BufferBytes, FALSE, Notifications,
                                              nullptr, &watch.overlapped, nullptr);
        return watch.reading;
    }

    // The system may write into the buffer until its read is over, so the
    // read is cancelled and waited for before the buffer goes; a read that
    // does not end within a second keeps its buffer for the rest of the run
    // rather than the run waiting on it.
    void Close(std::unique_ptr<DirectoryWatch> watch) {
        bool over = true;
        if (watch->reading) {
            CancelIoEx(watch->folder, &watch->overlapped);
            over = WaitForSingleObject(watch->event, 1000) == WAIT_OBJECT_0;
        }
        CloseHandle(watch->folder);
        if (over) {
            CloseHandle(watch->event);
        } else {
            abandoned.push_back(std::move(watch));
        }
    }

    int AddWatch(const fs::path& path, bool& missing, std::string& reason) override {
        // Others may still rename and delete the folder while it is watched.
        HANDLE folder = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
            reason = SystemErrorText(error);
            return -1;
        }
        auto watch = std::make_unique<DirectoryWatch>();
        watch->folder = folder;
        watch->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const int id = nextId++;
        if (!watch->event || !CreateIoCompletionPort(folder, port, static_cast<ULONG_PTR>(id), 0) ||
            !Read(*watch)) {
            reason = SystemErrorText(GetLastError());
            if (watch->event) {
                CloseHandle(watch->event);
            }
            CloseHandle(folder);
            return -1;
        }
        watches[id] = std::move(watch);
        return id;
    }

    void RemoveWatch(int id) override {
        auto found = watches.find(id);
        if (found != watches.end()) {
            Close(std::move(found->second));
            watches.erase(found);
        }
    }

    void Handle(int id, DWORD action, const std::string& name) {
        auto folder = folders.find(id);
        if (folder == folders.end() || name.empty()) {
            return;
        }
        const std::string folderPath = folder->second.path;
        const std::string path = Join(folderPath, name);
        switch (action) {
        case FILE_ACTION_REMOVED:
        case FILE_ACTION_RENAMED_OLD_NAME:
            // A watched folder deleted or moved away; nothing for a file.
            ForgetFolder(path);
            held.erase(std::remove(held.begin(), held.end(), path), held.end());
            return;
        case FILE_ACTION_ADDED:
        case FILE_ACTION_RENAMED_NEW_NAME:
        case FILE_ACTION_MODIFIED: {
            const DWORD attributes = GetFileAttributesW((root / System::PathFromUtf8(path)).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                return;
            }
            // inotify tells a folder by the entry itself: a link to a
            // folder is not one.
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                if (action != FILE_ACTION_MODIFIED) {
                    WatchNewFolder(path);
                }
                return;
            }
            if (!(folderPath.empty() || InTree(path))) {
                return;
            }
            if (action == FILE_ACTION_RENAMED_NEW_NAME) {
                // Moved in: whole already.
                FileWritten(folderPath, path);
            } else if (std::find(held.begin(), held.end(), path) == held.end()) {
                held.push_back(path);
            }
            return;
        }
        default:
            return;
        }
    }

    // Reports the held files nobody writes any more; drops those gone.
    void CheckHeldFiles() {
        std::vector<std::string> still;
        for (const std::string& path : held) {
            HANDLE file = CreateFileW((root / System::PathFromUtf8(path)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                const size_t slash = path.rfind('/');
                FileWritten(slash == std::string::npos ? std::string() : path.substr(0, slash), path);
            } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                still.push_back(path);
            }
        }
        held.swap(still);
    }

    HANDLE port;
    std::map<int, std::unique_ptr<DirectoryWatch>> watches;
    // Ids are never used twice: a cancelled read's completion may still
    // come for an id that is gone.
    int nextId = 1;
    // Files added or changed that were still open for writing, oldest first.
    std::vector<std::string> held;
    std::vector<std::unique_ptr<DirectoryWatch>> abandoned;
};

#else

// IN_MOVED_FROM: a folder moved away is no longer watched under its old path.
constexpr uint32_t FileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE;

class InotifyWatcher final : public TreeWatcher {
public:
    InotifyWatcher(int descriptor, fs::path root, std::vector<std::string> trees)
        : TreeWatcher(std::move(root), std::move(trees)), descriptor(descriptor) {}
    ~InotifyWatcher() override { close(descriptor); }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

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
        return TakeReported();
    }

private:
    int AddWatch(const fs::path& path, bool& missing, std::string& reason) override {
        int watch = inotify_add_watch(descriptor, path.c_str(), FileEvents | IN_ONLYDIR);
        if (watch < 0) {
            missing = errno == ENOENT || errno == ENOTDIR;
            reason = std::strerror(errno);
        }
        return watch;
    }

    void RemoveWatch(int watch) override { inotify_rm_watch(descriptor, watch); }

    void Handle(const inotify_event& event) {
        if (event.mask & IN_IGNORED) {
            // The folder was deleted (or unwatched above).
            FolderGone(event.wd);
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
        if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
            FileWritten(folder->second.path, path);
        }
    }

    int descriptor;
};

#endif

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
    if (!fs::is_directory(System::PathFromUtf8(folder), error)) {
        LOG_WARNING("Cannot watch %s for changes: it is not a folder", folder.c_str());
        return nullptr;
    }
    std::vector<std::string> treePaths;
    for (const std::string& tree : trees) {
        if (std::string path = TreePath(tree); !path.empty()) {
            treePaths.push_back(std::move(path));
        }
    }
#ifdef _WIN32
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!port) {
        LOG_WARNING("Cannot watch %s for changes: %s", folder.c_str(), SystemErrorText(GetLastError()).c_str());
        return nullptr;
    }
    // The port is the watcher's from here on.
    auto watcher =
        std::make_unique<DirectoryChangeWatcher>(port, System::PathFromUtf8(folder), std::move(treePaths));
#else
    int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        LOG_WARNING("Cannot watch %s for changes: %s", folder.c_str(), std::strerror(errno));
        return nullptr;
    }
    // The descriptor is the watcher's from here on.
    auto watcher = std::make_unique<InotifyWatcher>(descriptor, fs::path(folder), std::move(treePaths));
#endif
    if (!watcher->Start()) {
        return nullptr;
    }
    return watcher;
}

} // namespace Platform
