#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Child processes: a program started by its argument vector (never through a
// shell), with pipes to and from it, waited for with its exit code, and
// killed together with the processes it started.
namespace Platform {

// The program's path when a folder on PATH holds it (on Windows also as
// name.exe); empty when none does.
std::string FindProgram(const std::string& name);

// Where a standard stream of the child goes.
enum class ChildStream {
    Inherit,  // ours
    Null,     // nowhere (reads see the end at once)
    Pipe,     // a pipe to or from us (WriteInput, ReadOutputToEnd, ReadErrorToEnd)
    File,     // a file made or emptied for it (output and error only)
    AsOutput, // error only: wherever standard output goes
};

// Whom the child shares its stop requests with.
enum class ChildGroup {
    // Its own: Ctrl+C on the terminal or console reaches us alone, so that
    // we decide when the child stops (the film ends after the current
    // frame). Kill ends it and every process it started; while it runs it
    // is registered with the stop watchdog (system/Interruption.h).
    Own,
    // Ours on Linux (a terminal's Ctrl+C reaches it too). On Windows it gets
    // a process group of its own on our console, so that a Ctrl+Break sent
    // to it (RequestStop) reaches it alone; Kill still ends what it started.
    Shared,
};

struct ChildOptions {
    std::string program;                // its path (FindProgram), also its argv[0]
    std::vector<std::string> arguments; // after argv[0], UTF-8
    std::string folder;                 // its working folder; empty: ours
    // Our environment with these "NAME=value" entries, each in place of our
    // entry of that name; of two entries of one name the first counts.
    std::vector<std::string> environment;
    ChildStream input = ChildStream::Inherit;  // Inherit, Null or Pipe
    ChildStream output = ChildStream::Inherit; // not AsOutput
    std::string outputPath;                    // for File
    ChildStream error = ChildStream::Inherit;
    std::string errorPath; // for File
    // Open files the child gets as they are, in this order; it names each
    // by HandedFileName. (Windows: see HandedFileName.)
    std::vector<int> handedFiles;
    ChildGroup group = ChildGroup::Own;
};

// The name by which a child opens the index-th of its handedFiles, given
// path, the name the file had when it was opened. On Linux a name of the
// open file itself (/dev/fd/N), whatever path holds now. On Windows it is
// path: a program there opens files by name, and the only other way ffmpeg
// has to take a file it did not open (its "pipe:N" protocol, a C runtime
// descriptor handed over at start) cannot seek, which an MP4 needs to write
// its index at the end.
std::string HandedFileName(size_t index, const std::string& path);

class ChildProcess {
public:
    // Null, with the reason in error (the system's words), when it cannot be
    // started.
    static std::unique_ptr<ChildProcess> Start(const ChildOptions& options, std::string& error);
    // A child still running is killed (Kill) and waited for.
    virtual ~ChildProcess() = default;

    // The system's process id.
    virtual int64_t Id() const = 0;

    // Writes all of data to the child's standard input (ChildStream::Pipe).
    // False, with the reason in error, once the child takes no more (it
    // ended or closed its input): never a signal that ends us.
    virtual bool WriteInput(const void* data, size_t size, std::string& error) = 0;
    // Closes our end of the input pipe: the child reads its end.
    virtual void CloseInput() = 0;
    // Read the output or error pipe until the child's end is closed, keeping
    // at most limit bytes. Each may be called from a thread of its own while
    // another thread writes the input.
    virtual std::string ReadOutputToEnd(size_t limit) = 0;
    virtual std::string ReadErrorToEnd(size_t limit) = 0;

    // Waits for the child's end: its exit code, or -1 when a signal ended it
    // (on Windows the code it ended with, whatever it is).
    virtual int Wait() = 0;
    // True, with the exit code as Wait's, once the child has ended; never
    // blocks.
    virtual bool Ended(int& exitCode) = 0;
    // Ends the child and the processes it started at once (SIGKILL to its
    // process group; on Windows its job object), then waits for it.
    virtual void Kill() = 0;
    // Asks the child to stop as a termination request does (SIGTERM; on
    // Windows RequestProcessStop's way).
    virtual void RequestStop() = 0;
};

// The same for a process known only by its id (one a child started, say).
// RequestProcessStop: SIGTERM; on Windows the named stop event of a process
// with stop handlers (system/StopSignals.h), counted as SIGTERM, or else
// Ctrl+Break to its process group on our console. KillProcess: ends it at
// once.
void RequestProcessStop(int64_t id);
void KillProcess(int64_t id);
// Whether a process of that id is still running (not ended, not a zombie).
bool ProcessRuns(int64_t id);
// This process's id.
int64_t CurrentProcessId();

// Whether standard output is a terminal (or console), where progress
// lines are drawn over each other.
bool StandardOutputIsTerminal();

// A write past the file size limit fails with EFBIG, reported by its
// caller, instead of ending the process with SIGXFSZ. Nothing to do on
// Windows, which has neither.
void ReportFileSizeLimitAsError();

// The command line CreateProcessW is given for an argument vector (argv[0]
// included): each argument quoted as the Microsoft C runtime splits them
// again, so that a child gets each argument back whole, spaces, quotes and
// backslashes included. Here for every system, so that the rules are tested
// everywhere.
std::string WindowsCommandLine(const std::vector<std::string>& arguments);

} // namespace Platform
