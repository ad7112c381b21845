#include "system/File.h"

#include "system/Log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <system_error>

namespace System {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The length of an open regular file, or -1 when it has none (a folder, a
// device) or cannot be measured.
int64_t RegularFileLength(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    if (fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    off_t length = ftello(file);
    if (length < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        return -1;
    }
    return static_cast<int64_t>(length);
}

} // namespace

FileBuffer ReadFile(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        LOG_ERROR("Cannot open file for read: %s", path.c_str());
        return {};
    }
    int64_t length = RegularFileLength(file.get());
    if (length < 0) {
        LOG_ERROR("Cannot read file: %s", path.c_str());
        return {};
    }
    if (static_cast<uint64_t>(length) >= MaxFileSize) {
        LOG_ERROR("File too large to read (%lld bytes): %s", static_cast<long long>(length), path.c_str());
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
    if (std::fread(buffer.data.get(), 1, size, file.get()) != size) {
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
