// Child processes on Linux (and any POSIX system): posix_spawn, pipes,
// process groups.
#ifndef _WIN32

#include "platform/PlatformProcess.h"

#include "system/Interruption.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment: ChildEnvironment walks it, and posix_spawn gets it unchanged when
// no changes are asked for.
extern char** environ;

namespace Platform {

namespace {

// A copy of fd above the standard descriptors and the ones handed to a
// child, so that moving it to its place in the child is a real dup2 (which
// clears close-on-exec). -1 for -1.
int HighCopy(int fd) {
    // F_DUPFD_CLOEXEC takes the lowest free descriptor at or above 10, closed on exec so that no
    // other child inherits it. The child's dup2 onto 0, 1, 2 or 3+i then gives a target without
    // that flag.
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

// Sets fd to -1 after closing, so a second call (the destructor after CloseInput or ReadAll) does
// nothing.
void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A pipe whose child end (read end when childReads) is a high copy. False,
// with the reason in error, when there is none.
bool MakePipe(bool childReads, int& ours, int& theirs, std::string& error) {
    int ends[2];
    // Both ends start close-on-exec: only the dup2 target in the child survives exec, and our end
    // never reaches any child.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Example: for standard input (childReads) we keep the write end ends[1] and the child gets
    // the read end ends[0].
    ours = childReads ? ends[1] : ends[0];
    int child = childReads ? ends[0] : ends[1];
    theirs = HighCopy(child);
    ::close(child);
    if (theirs < 0) {
        error = std::strerror(errno);
        // Nothing of the pipe stays open on failure, since the child's original end was already
        // closed above.
        CloseIfOpen(ours);
        return false;
    }
    return true;
}

// Reads until end of file even past limit, so the child never blocks on a full pipe; bytes past
// limit are dropped. Closes fd and sets it to -1 when done, so a second call returns empty.
std::string ReadAll(int& fd, size_t limit) {
    std::string text;
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the child's write end is closed; any error other than EINTR also ends the read.
        if (got <= 0) {
            break;
        }
        if (text.size() < limit) {
            // Example: limit 5000, text already 4096, got 4096: only 904 bytes are appended, and
            // later reads append nothing.
            text.append(buffer, std::min(static_cast<size_t>(got), limit - text.size()));
        }
    }
    CloseIfOpen(fd);
    return text;
}

// "NAME=" of an entry.
std::string EntryName(const std::string& entry) {
    // The '=' is kept. Example: "PATH=/bin" gives "PATH=". With no '=', find gives npos, npos + 1
    // wraps to 0, and the name is empty.
    return entry.substr(0, entry.find('=') + 1);
}

// Changes come first, the first of each name kept, then every environ entry whose name no change
// has; names compare case-sensitively. Example: changes {"A=1","A=2"}, environ {"A=0","B=3"} give
// {"A=1","B=3"}.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (const std::string& change : changes) {
        const std::string name = EntryName(change);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& entry) { return EntryName(entry) == name; })) {
            environment.push_back(change);
        }
    }
    for (char** e = environ; *e; ++e) {
        const std::string name = EntryName(*e);
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const std::string& change) { return EntryName(change) == name; })) {
            environment.push_back(*e);
        }
    }
    return environment;
}

int ExitCodeOf(int status) {
    // A child that did not exit normally (ended by a signal) gives -1; otherwise its exit status,
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns our ends of the child's pipes (-1 where there is none) and reaps the child once; afterwards
// reaped stays true and exitCode answers every later Wait or Ended.
class PosixChild final : public ChildProcess {
public:
    PosixChild(pid_t pid, bool ownGroup, int input, int output, int error)
        : pid(pid), ownGroup(ownGroup), input(input), output(output), error(error) {}

    ~PosixChild() override {
        // A child still running is killed and reaped before its pipes close.
        if (!reaped) {
            Kill();
        }
        CloseIfOpen(input);
        CloseIfOpen(output);
        CloseIfOpen(error);
    }

    int64_t Id() const override { return pid; }

    bool WriteInput(const void* data, size_t size, std::string& reason) override {
        const char* bytes = static_cast<const char*>(data);
        // -1 when input was not a pipe or CloseInput already ran.
        if (input < 0) {
            reason = std::strerror(EBADF);
            return false;
        }
        // A short write advances and repeats. Start ignores SIGPIPE, so a reader that has gone
        // shows here as EPIPE.
        while (size > 0) {
            const ssize_t written = ::write(input, bytes, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                reason = std::strerror(errno);
                return false;
            }
            bytes += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

    void CloseInput() override { CloseIfOpen(input); }

    std::string ReadOutputToEnd(size_t limit) override { return ReadAll(output, limit); }
    std::string ReadErrorToEnd(size_t limit) override { return ReadAll(error, limit); }

    int Wait() override {
        if (!reaped) {
            // The group is forgotten before its leader is reaped, while its
            // id cannot yet be anybody else's.
            siginfo_t info{};
            // Blocks until the child ends but leaves it a zombie; the empty loop only retries
            // EINTR.
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            Reap();
        }
        return exitCode;
    }

    bool Ended(int& code) override {
        if (!reaped) {
            siginfo_t info{};
            // WNOHANG succeeds with si_pid still 0 while the child runs, which is why info is
            // zeroed first.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == 0) {
                return false;
            }
            Reap();
        }
        code = exitCode;
        return true;
    }

    void Kill() override {
        if (!reaped) {
            ::kill(ownGroup ? -pid : pid, SIGKILL);
            // Reaps the killed child and unregisters its group.
            Wait();
        }
    }

    void RequestStop() override {
        if (!reaped) {
            ::kill(pid, SIGTERM);
        }
    }

private:
    void Reap() {
        // Only Own children were given to RegisterChildGroup by Start.
        if (ownGroup) {
            ForgetChildGroup(pid);
        }
        int status = 0;
        pid_t done = -1;
        do {
            done = waitpid(pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        // If waitpid fails, the code is -1. reaped is set either way, so no later call waits
        // again.
        exitCode = done == pid ? ExitCodeOf(status) : -1;
        reaped = true;
    }

    pid_t pid;
    bool ownGroup;
    int input;
    int output;
    int error;
    // Set once by Reap; Wait, Ended, Kill, RequestStop and the destructor all check it.
    bool reaped = false;
    int exitCode = -1;
};

} // namespace

// Splits PATH at ':' and returns the first candidate executable by us; an empty element means the
// current folder. Example: "/usr/bin::/bin" tries /usr/bin/name, ./name, /bin/name.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    size_t start = 0;
    // The <= also tries the empty element after a trailing ':'; an unset PATH tries ./name once.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

std::string HandedFileName(size_t index, const std::string&) {
    // Start puts the index-th handed file at descriptor 3 + index, and /dev/fd names that
    // descriptor, so path is not needed. Example: index 1 gives /dev/fd/4.
    return "/dev/fd/" + std::to_string(3 + index);
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildOptions& options, std::string& error) {
    // argv and envp point into these local copies, which outlive the posix_spawn call.
    std::string program = options.program;
    std::vector<std::string> arguments = options.arguments;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // Ours: kept; theirs: closed here once the child has its copies.
    int input = -1, output = -1, errors = -1;
    // High copies given to the child by dup2; the parent closes them after the spawn or on
    // failure.
    std::vector<int> theirs;
    auto closeTheirs = [&] {
        for (int& fd : theirs) {
            CloseIfOpen(fd);
        }
    };
    // Closes every descriptor made so far and yields the null result.
    auto fail = [&] {
        closeTheirs();
        CloseIfOpen(input);
        CloseIfOpen(output);
        CloseIfOpen(errors);
        return nullptr;
    };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Destroys the file actions on every return path.
    struct ActionsGuard {
        posix_spawn_file_actions_t* actions;
        ~ActionsGuard() { posix_spawn_file_actions_destroy(actions); }
    } actionsGuard{&actions};
    if (!options.folder.empty()) {
        // Added before any open, and actions run in order, so a relative File path is taken from
        // folder.
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    auto stream = [&](ChildStream how, const std::string& path, int place, int& ours) {
        switch (how) {
        case ChildStream::Inherit:
            return true;
        case ChildStream::Null:
            // /dev/null read-only for input, write-only for output and error.
            posix_spawn_file_actions_addopen(&actions, place, "/dev/null", place == 0 ? O_RDONLY : O_WRONLY, 0);
            return true;
        case ChildStream::File:
            // Created with mode 0644 (less the umask), or emptied if it exists.
            posix_spawn_file_actions_addopen(&actions, place, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            return true;
        case ChildStream::AsOutput:
            // Copies descriptor 1 as the earlier output action left it, since file actions run in
            // order.
            posix_spawn_file_actions_adddup2(&actions, 1, place);
            return true;
        case ChildStream::Pipe: {
            int child = -1;
            if (!MakePipe(place == 0, ours, child, error)) {
                return false;
            }
            theirs.push_back(child);
            posix_spawn_file_actions_adddup2(&actions, child, place);
            return true;
        }
        }
        return true;
    };
    // Output must be set before error, for error's AsOutput dup2 to find it.
    if (!stream(options.input, "", 0, input) || !stream(options.output, options.outputPath, 1, output) ||
        !stream(options.error, options.errorPath, 2, errors)) {
        return fail();
    }
    for (size_t i = 0; i < options.handedFiles.size(); ++i) {
        const int copy = HighCopy(options.handedFiles[i]);
        if (copy < 0) {
            error = std::strerror(errno);
            return fail();
        }
        theirs.push_back(copy);
        // Handed file i lands at descriptor 3 + i, matching HandedFileName.
        posix_spawn_file_actions_adddup2(&actions, copy, static_cast<int>(3 + i));
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.group == ChildGroup::Own) {
        // Ctrl+C on the terminal reaches us alone.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child leader of a new group whose id is its pid, which Kill's -pid and
        // RegisterChildGroup rely on.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(),
                                    options.environment.empty() ? environ : envp.data());
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno.
        error = std::strerror(spawned);
        return fail();
    }
    // The child holds its own copies now; ours left open would keep the pipes open, and ReadAll
    // would never see end of file.
    closeTheirs();
    if (options.group == ChildGroup::Own) {
        RegisterChildGroup(child);
    }
    // The setting is process-wide and stays after this child ends.
    if (options.input == ChildStream::Pipe) {
        // A child that ended shows as a failed write, not as a signal that
        // ends us.
        std::signal(SIGPIPE, SIG_IGN);
    }
    return std::make_unique<PosixChild>(child, options.group == ChildGroup::Own, input, output, errors);
}

void RequestProcessStop(int64_t id) {
    // Ids 0 and below would signal process groups with kill, so only positive ids are sent.
    if (id > 0) {
        ::kill(static_cast<pid_t>(id), SIGTERM);
    }
}

void KillProcess(int64_t id) {
    if (id > 0) {
        ::kill(static_cast<pid_t>(id), SIGKILL);
    }
}

bool ProcessRuns(int64_t id) {
    if (id <= 0) {
        return false;
    }
    // A zombie has ended; only /proc tells one from a running process.
    FILE* stat = std::fopen(("/proc/" + std::to_string(id) + "/stat").c_str(), "r");
    // Without /proc, signal 0 only tests that the id exists, so a zombie counts as running there.
    if (stat == nullptr) {
        return ::kill(static_cast<pid_t>(id), 0) == 0;
    }
    char text[512];
    const size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[got] = '\0';
    // The state letter follows the last ')', since the command name in parentheses may hold ')' or
    // spaces. Example: "123 (a b) Z 1" gives 'Z', so false.
    const char* close = std::strrchr(text, ')');
    return close != nullptr && close[1] == ' ' && close[2] != '\0' && close[2] != 'Z';
}

int64_t CurrentProcessId() {
    return ::getpid();
}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) != 0;
}

void ReportFileSizeLimitAsError() {
    // Ignored for the whole process.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Platform

#endif
