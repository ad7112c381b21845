#pragma once

#include "system/File.h"

namespace System {

// Owns an open file descriptor: closes it when it goes, unless it was
// released to a new owner first. -1 holds nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) {
            CloseFile(fd);
        }
    }
    int Get() const { return fd; }
    // Hands the descriptor on; this object then holds nothing.
    int Release() {
        int released = fd;
        fd = -1;
        return released;
    }

private:
    int fd;
};

} // namespace System
