#include "system/File.h"

#include "system/FileDescriptor.h"
#include "system/Log.h"
#include "system/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace System {

#ifdef _WIN32

namespace {

// The C library's error numbers for the system's, so that a reason reads
// the same on both systems.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_PIPE_BUSY:
    case ERROR_BUSY:
        return EBUSY;
    default:
        return EIO;
    }
}

void SetErrnoFromSystem() {
    errno = ErrnoOf(GetLastError());
}

// Windows says "path not found" where a file stands in for one of the
// folders on the way; Linux's ENOTDIR names that better.
void SetErrnoFromSystem(const std::string& path) {
    const DWORD error = GetLastError();
    errno = ErrnoOf(error);
    if (error != ERROR_PATH_NOT_FOUND) {
        return;
    }
    std::error_code ignored;
    for (std::filesystem::path folder = PathFromUtf8(path).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                errno = ENOTDIR;
            }
            return;
        }
        if (folder == folder.parent_path()) {
            return;
        }
    }
}

uint64_t JoinHalves(DWORD high, DWORD low) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Judges an open handle: what it is, its identity and size. Attributes
// are those of what the handle reaches (the link itself when it was opened
// with FILE_FLAG_OPEN_REPARSE_POINT).
bool StatusOfHandle(HANDLE handle, FileStatus& status, DWORD* attributes = nullptr) {
    status = FileStatus{};
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR) {
        status.kind = FileKind::Device;
        return true;
    }
    if (type == FILE_TYPE_PIPE) {
        status.kind = FileKind::NamedPipe;
        return true;
    }
    if (type != FILE_TYPE_DISK) {
        status.kind = FileKind::Other;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        SetErrnoFromSystem();
        return false;
    }
    if (attributes) {
        *attributes = info.dwFileAttributes;
    }
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
    status.identity = FileIdentity{info.dwVolumeSerialNumber, JoinHalves(info.nFileIndexHigh, info.nFileIndexLow)};
    status.size = status.kind == FileKind::Regular ? JoinHalves(info.nFileSizeHigh, info.nFileSizeLow) : 0;
    return true;
}

// Every handle is opened so that others may still read, write, rename and
// remove the file, as on Linux.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The descriptor over handle, which it then owns; -1 (handle closed) when
// the C library has no room.
int DescriptorOf(HANDLE handle, int flags) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return descriptor;
}

} // namespace

bool StatusOf(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    // A folder opens only with backup semantics; no access right is asked
    // for, so a file that cannot be read can still be looked at.
    HANDLE handle = CreateFileW(WideName(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A file another program holds without sharing still has a kind and
        // a size to tell, though no identity.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (error == ERROR_SHARING_VIOLATION &&
            GetFileAttributesExW(WideName(path).c_str(), GetFileExInfoStandard, &data)) {
            const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            status.kind = folder ? FileKind::Folder : FileKind::Regular;
            status.size = folder ? 0 : JoinHalves(data.nFileSizeHigh, data.nFileSizeLow);
            return true;
        }
        errno = ErrnoOf(error);
        return false;
    }
    const bool known = StatusOfHandle(handle, status);
    CloseHandle(handle);
    if (!known) {
        status = FileStatus{};
    }
    return known;
}

FileKind KindOfName(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetErrnoFromSystem();
        return FileKind::Missing;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return FileKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
}

int OpenForReading(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    // Backup semantics: a folder opens too, and is then refused as one.
    HANDLE handle = CreateFileW(WideName(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(path);
        return -1;
    }
    if (!StatusOfHandle(handle, status)) {
        CloseHandle(handle);
        status = FileStatus{};
        return -1;
    }
    return DescriptorOf(handle, _O_RDONLY);
}

int OpenForWriting(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    const std::wstring name = WideName(path);
    // The reparse point itself is opened, never what it leads to, so that
    // it can be refused before anything is written.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            errno = ELOOP;
        } else if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = EISDIR;
        } else {
            SetLastError(error);
            SetErrnoFromSystem(path);
        }
        return -1;
    }
    DWORD attributes = 0;
    if (!StatusOfHandle(handle, status, &attributes)) {
        CloseHandle(handle);
        status = FileStatus{};
        return -1;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(handle);
        status = FileStatus{};
        errno = ELOOP;
        return -1;
    }
    return DescriptorOf(handle, _O_WRONLY);
}

int CreateExclusive(const std::string& path) {
    // CREATE_NEW fails on any name that is taken; with the reparse-point
    // flag a dangling link counts as taken rather than being followed to
    // make its target.
    HANDLE handle =
        CreateFileW(WideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem(path);
        return -1;
    }
    return DescriptorOf(handle, _O_RDWR);
}

bool EmptyFile(int descriptor) {
    const errno_t result = _chsize_s(descriptor, 0);
    if (result != 0) {
        errno = result;
        return false;
    }
    return true;
}

long long ReadSome(int descriptor, void* data, size_t size) {
    return _read(descriptor, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

namespace {

long long WriteSome(int descriptor, const void* data, size_t size) {
    return _write(descriptor, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

} // namespace

bool CloseFile(int descriptor) {
    return _close(descriptor) == 0;
}

std::FILE* StreamOf(int descriptor) {
    // Binary: log lines end in "\n" on both systems.
    return _fdopen(descriptor, "wb");
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
    std::wstring wideMode;
    for (const char* c = mode; *c; ++c) {
        if (*c != 'b' && *c != 't') {
            wideMode.push_back(static_cast<wchar_t>(*c));
        }
    }
    wideMode.push_back(L'b');
    return _wfopen(WideName(path).c_str(), wideMode.c_str());
}

bool RenameOver(const std::string& from, const std::string& to) {
    if (!MoveFileExW(WideName(from).c_str(), WideName(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetErrnoFromSystem();
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path) {
    const std::wstring name = WideName(path);
    if (DeleteFileW(name.c_str())) {
        return true;
    }
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (RemoveDirectoryW(name.c_str())) {
            return true;
        }
        SetErrnoFromSystem();
        return false;
    }
    errno = ErrnoOf(error);
    return false;
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

#else

namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::Folder;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::NamedPipe;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileKind::Device;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::Socket;
    }
    if (S_ISLNK(mode)) {
        return FileKind::Link;
    }
    return FileKind::Other;
}

FileStatus StatusOfInfo(const struct stat& info) {
    FileStatus status;
    status.kind = KindOf(info.st_mode);
    status.identity = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    status.size = status.kind == FileKind::Regular && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    return status;
}

// The descriptor judged on itself: nothing can be swapped in between the
// look and the use. -1 (descriptor closed) when it cannot be looked at.
int Judged(int descriptor, FileStatus& status) {
    struct stat info;
    if (descriptor >= 0 && fstat(descriptor, &info) != 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    if (descriptor >= 0) {
        status = StatusOfInfo(info);
    }
    return descriptor;
}

} // namespace

bool StatusOf(const std::string& path, FileStatus& status) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        status = FileStatus{};
        return false;
    }
    status = StatusOfInfo(info);
    return true;
}

FileKind KindOfName(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? KindOf(info.st_mode) : FileKind::Missing;
}

int OpenForReading(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    // Without O_NONBLOCK a named pipe would wait for a writer forever.
    return Judged(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), status);
}

int OpenForWriting(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    // Without O_NONBLOCK a pipe nobody reads would be waited on.
    const int descriptor =
        Judged(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666), status);
    if (descriptor >= 0) {
        // Writes from here on wait as usual (a pipe with a slow reader).
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    return descriptor;
}

int CreateExclusive(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool EmptyFile(int descriptor) {
    return ::ftruncate(descriptor, 0) == 0;
}

long long ReadSome(int descriptor, void* data, size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

namespace {

long long WriteSome(int descriptor, const void* data, size_t size) {
    for (;;) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written;
    }
}

} // namespace

bool CloseFile(int descriptor) {
    return ::close(descriptor) == 0;
}

std::FILE* StreamOf(int descriptor) {
    return ::fdopen(descriptor, "w");
}

std::FILE* OpenStream(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

#endif

bool WriteAll(int descriptor, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long long written = WriteSome(descriptor, bytes, size);
        if (written < 0) {
            return false;
        }
        if (written == 0) {
            errno = 0;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

namespace {

// Reads exactly size bytes unless the file ends or fails first.
bool ReadAll(int fd, char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const long long got = ReadSome(fd, out + done, size - done);
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

FileBuffer ReadFile(const std::string& path, uint64_t maxSize) {
    // What the path names is only judged on the open descriptor, so nothing
    // can be swapped in between the check and the read; symbolic links are
    // followed, so a link to a regular file reads like the file.
    FileStatus info;
    FileDescriptor file(OpenForReading(path, info));
    if (file.Get() < 0) {
        LOG_ERROR("Cannot open file for read: %s", path.c_str());
        return {};
    }
    // Folders, pipes, sockets and devices have no length to read up to, and
    // some of them never end.
    if (info.kind != FileKind::Regular) {
        LOG_ERROR("Cannot read file, it is not a regular file: %s", path.c_str());
        return {};
    }
    uint64_t length = info.size;
    if (length >= MaxFileSize) {
        LOG_ERROR("File too large to read (%llu bytes): %s", static_cast<unsigned long long>(length),
                  path.c_str());
        return {};
    }
    if (length > maxSize) {
        LOG_ERROR("File too large to read (%llu bytes, over the limit of %llu bytes): %s",
                  static_cast<unsigned long long>(length), static_cast<unsigned long long>(maxSize),
                  path.c_str());
        return {};
    }

    size_t size = static_cast<size_t>(length);
    FileBuffer buffer;
    buffer.data.reset(new (std::nothrow) char[size + 1]);
    if (!buffer.data) {
        LOG_ERROR("Not enough memory to read file (%zu bytes): %s", size, path.c_str());
        return {};
    }
    buffer.data[size] = 0;
    buffer.size = size;
    if (!ReadAll(file.Get(), buffer.data.get(), size)) {
        LOG_ERROR("Cannot read file: %s", path.c_str());
        return {};
    }
    LOG_INFO("Reading file done: %s", path.c_str());
    return buffer;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // Greedy match with one backtrack point: the last "*" seen.
    size_t n = 0;
    size_t p = 0;
    size_t starPattern = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

void ReadFilesInFolder(const std::string& folder, const std::string& pattern,
                       std::vector<std::string>& list) {
    std::error_code error;
    std::filesystem::directory_iterator it(PathFromUtf8(folder), error);
    if (error) {
        LOG_ERROR("Cannot read folder: %s", folder.c_str());
        return;
    }

    // A listing always holds "." and ".." as well; callers that walk a tree
    // skip every name ending in ".", which drops them.
    std::vector<std::string> names;
    for (const char* special : {".", ".."}) {
        if (MatchesPattern(special, pattern)) {
            names.emplace_back(special);
        }
    }
    size_t firstOrdinary = names.size();
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = Utf8FromPath(it->path().filename());
        if (MatchesPattern(name, pattern)) {
            names.push_back(std::move(name));
        }
    }
    if (error || names.empty()) {
        LOG_ERROR("Cannot read folder: %s", folder.c_str());
        return;
    }
    // The file system's own order varies between machines; sorted output
    // keeps every run the same.
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(firstOrdinary), names.end());
    for (const std::string& name : names) {
        list.push_back(folder + name);
    }
}

} // namespace System
