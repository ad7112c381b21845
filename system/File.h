#pragma once

#include <cstddef>
#include <cstdint>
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
