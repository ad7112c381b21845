#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and folder listings. Paths are UTF-8, relative to the
// working folder, with "/" between levels.
namespace System {

// The contents of a file plus one terminating 0 byte, owned by the caller.
// Empty (and false) when the read failed.
struct FileBuffer {
    std::unique_ptr<char[]> data;
    size_t size = 0; // without the terminating 0

    explicit operator bool() const { return data != nullptr; }
    // The bytes as read; a file may hold 0 bytes of its own.
    std::string_view View() const { return data ? std::string_view(data.get(), size) : std::string_view(); }
};

// What a name leads to, as far as the engine tells kinds apart.
enum class FileKind {
    Missing, // nothing there (or nothing that could be looked at)
    Regular,
    Folder,
    NamedPipe,
    Device,
    Socket,
    Link, // a symbolic link (on Windows any reparse point), only where links are not followed
    Other,
};

// A file's identity, the same for every name and link that leads to it: the
// device and inode (on Windows the volume's serial number and the file
// index).
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::Missing;
    FileIdentity identity;
    uint64_t size = 0; // of a regular file
};

// The primitives below hide the operating system. Paths are UTF-8 (wide
// names on Windows). A descriptor is the C library's (on Windows one made
// over the system's handle, in binary mode); none is inherited by child
// processes. On failure errno says why: ENOENT for a missing file, EEXIST
// for a taken name, ELOOP for a refused link.

// What path leads to, following links. False, with errno set and the status
// Missing, when nothing there can be looked at.
bool StatusOf(const std::string& path, FileStatus& status);
// What the name itself is: a link there is Link, never followed.
FileKind KindOfName(const std::string& path);

// Opens path for reading, following links, without waiting on what it
// names (a named pipe with no writer, a device); status then tells what was
// opened, and the caller refuses what it does not read. -1 when it cannot be
// opened.
int OpenForReading(const std::string& path, FileStatus& status);
// Opens path for writing, making a regular file when nothing holds the
// name; nothing is emptied yet. A link under the name is refused (ELOOP), a
// pipe without a reader is not waited on.
int OpenForWriting(const std::string& path, FileStatus& status);
// Makes a new file for reading and writing; never opens anything that holds
// the name already, a link included (EEXIST).
int CreateExclusive(const std::string& path);
// Cuts the file to 0 bytes.
bool EmptyFile(int descriptor);
// Reads up to size bytes: how many were read, 0 at the end, -1 on failure.
long long ReadSome(int descriptor, void* data, size_t size);
// Writes all of size bytes. False on failure (errno 0 for a write that
// stopped short without a reason).
bool WriteAll(int descriptor, const void* data, size_t size);
// Closes the descriptor; false when the close reported a failed write.
bool CloseFile(int descriptor);
// A C stream writing to descriptor (which it then owns); null on failure.
std::FILE* StreamOf(int descriptor);
// std::fopen for a UTF-8 name (binary on Windows whatever mode says).
std::FILE* OpenStream(const std::string& path, const char* mode);
// Renames from over to: a file (or a link) of that name is replaced, never
// written through.
bool RenameOver(const std::string& from, const std::string& to);
// Removes a file or an empty folder, as std::remove does.
bool RemoveFile(const std::string& path);
// This process's id.
unsigned long ProcessId();

// Files of this size or more are refused rather than read.
constexpr uint64_t MaxFileSize = 0xFFFFFFFFull;

// Reads the whole of a regular file (symbolic links are followed). Anything
// else the path may name (a folder, a named pipe, a device) is refused without
// waiting on it, and so is a file longer than maxSize bytes, before anything
// is allocated. Every failure is logged once with the path; the result is
// then empty.
FileBuffer ReadFile(const std::string& path, uint64_t maxSize = MaxFileSize);

// Appends folder + name for every entry of folder whose name matches pattern
// ("*" and "?" wildcards, case-sensitive). "." and ".." are reported first
// when the pattern matches them, then the other entries sorted by name. When
// the folder cannot be listed or nothing matches, logs "Cannot read folder"
// and appends nothing. The working folder is never changed.
void ReadFilesInFolder(const std::string& folder, const std::string& pattern, std::vector<std::string>& list);

// Wildcard match of a whole name: "*" any run of characters, "?" one character.
bool MatchesPattern(std::string_view name, std::string_view pattern);

} // namespace System
