#include "system/File.h"

#include "system/FileDescriptor.h"
#include "system/Log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace System {

namespace {

// Reads exactly size bytes unless the file ends or fails first.
bool ReadAll(int fd, char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

FileBuffer ReadFile(const std::string& path, uint64_t maxSize) {
    // Opening without blocking: a named pipe would otherwise wait for a writer
    // forever. What the path names is only judged on the open descriptor, so
    // nothing can be swapped in between the check and the read; symbolic
    // links are followed, so a link to a regular file reads like the file.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        LOG_ERROR("Cannot open file for read: %s", path.c_str());
        return {};
    }
    struct stat info;
    if (fstat(file.Get(), &info) != 0) {
        LOG_ERROR("Cannot read file: %s", path.c_str());
        return {};
    }
    // Folders, pipes, sockets and devices have no length to read up to, and
    // some of them never end.
    if (!S_ISREG(info.st_mode)) {
        LOG_ERROR("Cannot read file, it is not a regular file: %s", path.c_str());
        return {};
    }
    if (info.st_size < 0) {
        LOG_ERROR("Cannot read file: %s", path.c_str());
        return {};
    }
    uint64_t length = static_cast<uint64_t>(info.st_size);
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
    std::filesystem::directory_iterator it(folder, error);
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
        std::string name = it->path().filename().string();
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
