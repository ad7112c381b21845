#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

struct LogRecord;
struct RenderOptions;

// Where lumo-render's log lines go when it is given a log file: every line
// into the file, and only Warnings and Errors on standard error, so a
// terminal shows the progress line and what went wrong. Without a file every
// line goes to standard error.
//
// The log file is never one of the run's inputs or its output, judged by
// the file itself (device and inode), not its name, so neither a hard link
// nor another spelling of the name gets one overwritten. A symbolic link
// under the log's name is refused, not followed. A regular file is replaced
// (emptied, then written); a device or a pipe with a reader is written to.
class RenderLog {
public:
    RenderLog() = default;
    ~RenderLog();
    RenderLog(const RenderLog&) = delete;
    RenderLog& operator=(const RenderLog&) = delete;

    // Starts the sinks; path empty: every line to standard error. False,
    // with the reason in error, when the file cannot be made or is one of
    // inputs (nothing is then logged anywhere).
    bool Start(const std::string& path, const std::vector<std::string>& inputs, std::string& error);
    // True, with the file and the reason in error, once a line could not be
    // written to the file (a full disk, /dev/full); later lines are dropped.
    bool Failed(std::string& error) const;

private:
    static void ToFile(void* target, const LogRecord& record);
    static void WarningsToStandardError(void* target, const LogRecord& record);

    std::string path;
    std::FILE* file = nullptr;
    bool started = false;
    bool writeFailed = false;
    int writeErrno = 0;
};

// The files a run reads or writes that a log must not overwrite: the
// production's documents and music, every file under its engine/ folder,
// and a film's output, named from the working folder lumo-render was started
// in.
std::vector<std::string> RunInputs(const RenderOptions& options);
