#include "system/ReplacingFile.h"

#include "system/File.h"
#include "system/Interruption.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace System {

namespace {

// Counts the temporaries this process made, so that each name is new.
std::atomic<unsigned> temporariesMade{0};

} // namespace

ReplacingFile::~ReplacingFile() {
    Discard();
}

bool ReplacingFile::Create(const std::string& finalPath, std::string& error) {
    Discard();
    path = finalPath;
    if (!BeginCreatingTemporary()) {
        error = "the run is being stopped";
        return false;
    }
    // A name that is taken (left by a run that was killed, or planted) is
    // never opened: the next one is tried.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            path + "." + std::to_string(ProcessId()) + "-" + std::to_string(++temporariesMade) + ".part";
        // Registered first: the watchdog may end the run the moment the
        // file exists.
        registration = RegisterTemporary(temporary.c_str());
        fd = CreateExclusive(temporary);
        if (fd < 0) {
            const int reason = errno;
            ForgetTemporary(registration);
            registration = -1;
            if (reason != EEXIST) {
                error = std::strerror(reason);
                break;
            }
            error = "no free temporary name";
        }
    }
    EndCreatingTemporary();
    if (fd < 0) {
        temporary.clear();
        return false;
    }
    return true;
}

bool ReplacingFile::Write(const uint8_t* data, size_t size, std::string& error) {
    if (!WriteAll(fd, data, size)) {
        error = errno != 0 ? std::strerror(errno) : "short write";
        return false;
    }
    return true;
}

bool ReplacingFile::Commit(std::string& error) {
    if (fd < 0) {
        error = "no file was made";
        return false;
    }
    const bool closed = CloseFile(fd);
    fd = -1;
    if (!closed) {
        // Some file systems report a failed write only here.
        error = std::strerror(errno);
        Discard();
        return false;
    }
    if (!RenameOver(temporary, path)) {
        error = std::strerror(errno);
        Discard();
        return false;
    }
    ForgetTemporary(registration);
    registration = -1;
    temporary.clear();
    return true;
}

void ReplacingFile::Discard() {
    if (fd >= 0) {
        CloseFile(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        RemoveFile(temporary);
        temporary.clear();
    }
    ForgetTemporary(registration);
    registration = -1;
}

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    ReplacingFile file;
    return file.Create(path, error) && file.Write(data, size, error) && file.Commit(error);
}

bool FolderTakesFile(const std::string& path, std::string& error) {
    if (KindOfName(path) == FileKind::Folder) {
        error = std::strerror(EISDIR);
        return false;
    }
    ReplacingFile probe;
    if (!probe.Create(path, error)) {
        if (error.empty()) {
            error = "cannot be made";
        }
        return false;
    }
    probe.Discard();
    return true;
}

} // namespace System
