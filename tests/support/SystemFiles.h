#pragma once

#include <filesystem>
#include <string>

// What tests make with the operating system's own means, so that the test
// files themselves stay free of it.

// A new, empty folder below the system's temporary folder whose name starts
// with prefix; empty when none could be made (the test then fails).
std::filesystem::path MakeTemporaryFolder(const std::string& prefix);

// A new, empty file there likewise (as mkstemp makes one, closed again);
// empty when none could be made.
std::filesystem::path MakeTemporaryFile(const std::string& prefix);

// Makes a named pipe (a FIFO) at path. False where the system has none in
// its file system (Windows) or it cannot be made.
bool MakeNamedPipe(const std::filesystem::path& path);

// Opens the named pipe at path for writing without waiting and closes it
// again, which lets a reader blocked opening it go on.
void OpenAndCloseNamedPipe(const std::filesystem::path& path);

// A tmpfs mounted for a case, holding what the case puts in it and a few
// kilobytes more; unmounted at the end. Linux, as root, only (mounted is
// false elsewhere).
class SmallDisk {
public:
    // Whether one can be mounted here at all.
    static bool Possible();
    explicit SmallDisk(const std::filesystem::path& where);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Shrinks the file system to what it holds and spare bytes more.
    bool Fill(unsigned long spare);
    std::filesystem::path path;
    bool mounted = false;
};
