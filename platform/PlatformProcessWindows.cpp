// Child processes on Windows: CreateProcessW with a quoted command line,
// pipes, and a job object that holds the child and what it starts.
#ifdef _WIN32

#include "platform/PlatformProcess.h"

#include "system/Interruption.h"
#include "system/Utf16.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <io.h>

namespace Platform {

namespace {

// The system's words for an error code, on one line.
std::string Reason(DWORD code) {
    // ERROR_NO_DATA is the code a write to a pipe whose reader has closed gets.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) {
        // As Linux says it, so that the messages read alike.
        return "Broken pipe";
    }
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates text, hence LocalFree; with no
    // message the code number is used.
    std::string reason = length > 0 ? System::Utf8FromWide(std::wstring(text, length)) : "error " + std::to_string(code);
    if (text != nullptr) {
        LocalFree(text);
    }
    // Example: "The system cannot find the file specified.\r\n" ends up without its period and
    // line break.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

void CloseIfOpen(HANDLE& handle) {
    // Null and INVALID_HANDLE_VALUE both count as closed; the handle is left null either way, the
    // value the rest of this code tests.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

std::string ReadAll(HANDLE& handle, size_t limit) {
    std::string text;
    if (handle == nullptr) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        // A pipe whose child end closed makes ReadFile fail, which ends the read like end of file.
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            break;
        }
        if (text.size() < limit) {
            text.append(buffer, std::min(static_cast<size_t>(got), limit - text.size()));
        }
    }
    CloseIfOpen(handle);
    return text;
}

// Owns the process and job handles and our pipe ends; Finish sets ended and exitCode once for
// every later call.
class WindowsChild final : public ChildProcess {
public:
    WindowsChild(HANDLE process, DWORD id, HANDLE job, bool registered, bool ownGroup, HANDLE input,
                 HANDLE output, HANDLE error)
        : process(process), id(id), job(job), registered(registered), ownGroup(ownGroup), input(input),
          output(output), error(error) {}

    ~WindowsChild() override {
        // A running child is killed through its job before any handle closes.
        if (!ended) {
            Kill();
        }
        CloseIfOpen(input);
        CloseIfOpen(output);
        CloseIfOpen(error);
        CloseIfOpen(job);
        CloseIfOpen(process);
    }

    int64_t Id() const override { return id; }

    bool WriteInput(const void* data, size_t size, std::string& reason) override {
        const char* bytes = static_cast<const char*>(data);
        if (input == nullptr) {
            reason = Reason(ERROR_INVALID_HANDLE);
            return false;
        }
        while (size > 0) {
            // WriteFile takes a DWORD count, so writes go in chunks of at most 1 << 30 bytes; a
            // partial write is resumed.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(input, bytes, chunk, &written, nullptr)) {
                reason = Reason(GetLastError());
                return false;
            }
            bytes += written;
            size -= written;
        }
        return true;
    }

    void CloseInput() override { CloseIfOpen(input); }

    std::string ReadOutputToEnd(size_t limit) override { return ReadAll(output, limit); }
    std::string ReadErrorToEnd(size_t limit) override { return ReadAll(error, limit); }

    int Wait() override {
        if (!ended) {
            WaitForSingleObject(process, INFINITE);
            Finish();
        }
        return exitCode;
    }

    bool Ended(int& code) override {
        if (!ended) {
            // A zero timeout only polls: the process handle is signalled once the process has
            // ended.
            if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
                return false;
            }
            Finish();
        }
        code = exitCode;
        return true;
    }

    void Kill() override {
        if (!ended) {
            if (job != nullptr) {
                // Ends every process in the job with code 1; without a job (assignment failed)
                // only the child.
                TerminateJobObject(job, 1);
            } else {
                TerminateProcess(process, 1);
            }
            Wait();
        }
    }

    void RequestStop() override {
        // An Own child has no console (CREATE_NO_WINDOW) for the event to reach; a Shared child's
        // id is also its process group's id (CREATE_NEW_PROCESS_GROUP).
        if (!ended && !ownGroup) {
            GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
        }
    }

private:
    void Finish() {
        // Stays 1 when GetExitCodeProcess fails.
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        exitCode = static_cast<int>(code);
        // Forgotten before the handle may be closed and its value reused.
        if (registered) {
            // The job handle's value is the watchdog's key, as registered by Start.
            ForgetChildGroup(reinterpret_cast<std::intptr_t>(job));
            registered = false;
        }
        ended = true;
    }

    HANDLE process;
    DWORD id;
    HANDLE job;
    // True only while the job is registered with the stop watchdog.
    bool registered;
    bool ownGroup;
    HANDLE input;
    HANDLE output;
    HANDLE error;
    bool ended = false;
    int exitCode = -1;
};

// The handles made for one start; what is not handed on is closed at the end.
struct StartHandles {
    HANDLE ours[3] = {nullptr, nullptr, nullptr};   // input, output, error pipes' ends
    HANDLE theirs[3] = {nullptr, nullptr, nullptr}; // the child's standard handles
    ~StartHandles() {
        for (HANDLE& handle : ours) {
            CloseIfOpen(handle);
        }
        for (size_t i = 0; i < 3; ++i) {
            // Standard error may be standard output's handle.
            if (i == 2 && theirs[2] == theirs[1]) {
                theirs[2] = nullptr;
            }
            CloseIfOpen(theirs[i]);
        }
    }
};

// An inheritable duplicate, so the original standard handle need not be inheritable; null when
// there is no standard handle or duplication fails.
HANDLE InheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

// Makes the child's handle at place (0 input, 1 output, 2 error). False,
// with the reason in error, when it cannot.
bool MakeStream(ChildStream how, const std::string& path, int place, StartHandles& handles, std::string& error) {
    static const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE& theirs = handles.theirs[place];
    switch (how) {
    case ChildStream::Inherit:
        theirs = InheritableCopy(GetStdHandle(standard[place]));
        return true;
    case ChildStream::Null:
        // NUL opened for reading or writing as its place needs; inheritable through the security
        // attributes.
        theirs = CreateFileW(L"NUL", place == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, 0, nullptr);
        break;
    case ChildStream::File:
        // CREATE_ALWAYS makes or empties it; the share flags let others read, write or delete it
        // while the child writes.
        theirs = CreateFileW(System::WideName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    case ChildStream::AsOutput:
        // The very handle made for output, so output must be made first; StartHandles closes it
        // only once.
        theirs = handles.theirs[1];
        return true;
    case ChildStream::Pipe: {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        // Neither end is inheritable at first; only the child's end gets the flag below, so our
        // end never reaches the child.
        if (!CreatePipe(&read, &write, nullptr, 0)) {
            error = Reason(GetLastError());
            return false;
        }
        // Example: for input (place 0) we keep the write end and the child gets the read end.
        handles.ours[place] = place == 0 ? write : read;
        theirs = place == 0 ? read : write;
        SetHandleInformation(theirs, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        return true;
    }
    }
    // Null and File fail with INVALID_HANDLE_VALUE, turned into null so the rest of this code sees
    // no handle.
    if (theirs == INVALID_HANDLE_VALUE) {
        theirs = nullptr;
        error = (how == ChildStream::File ? path + ": " : std::string()) + Reason(GetLastError());
        return false;
    }
    return true;
}

std::wstring EntryName(const std::wstring& entry) {
    // Names of the drives' folders ("=C:=C:\\") start with '='.
    std::wstring name = entry.substr(0, entry.find(L'=', 1) + 1);
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return name;
}

// Ours with the changes, as "NAME=value\0...\0\0", sorted by name as the
// system keeps it.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> entries;
    for (const std::string& change : changes) {
        const std::wstring entry = System::WideName(change);
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const std::wstring& other) { return EntryName(other) == EntryName(entry); })) {
            entries.push_back(entry);
        }
    }
    // Only the changes are checked against our entries, so duplicates within our own block are all
    // kept.
    const size_t changed = entries.size();
    wchar_t* ours = GetEnvironmentStringsW();
    // The block is entries each ended by a null, closed by an empty one.
    for (const wchar_t* entry = ours; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring name = EntryName(entry);
        if (std::none_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(changed),
                         [&](const std::wstring& other) { return EntryName(other) == name; })) {
            entries.emplace_back(entry);
        }
    }
    if (ours != nullptr) {
        FreeEnvironmentStringsW(ours);
    }
    // Names alone are compared, letter case ignored; stable_sort keeps the given order of equal
    // names.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring nameA = a.substr(0, a.find(L'='));
        const std::wstring nameB = b.substr(0, b.find(L'='));
        return std::lexicographical_compare(nameA.begin(), nameA.end(), nameB.begin(), nameB.end(),
                                            [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    // The extra null closes the block.
    block += L'\0';
    return block;
}

} // namespace

// Splits PATH at ';', strips a folder's quotes and skips empty folders; in each folder tries
// name.exe, then name itself only when it has a dot. Example: "ffmpeg" tries only ffmpeg.exe;
// "tool.cmd" tries tool.cmd.exe, then tool.cmd.
std::string FindProgram(const std::string& name) {
    const wchar_t* path = _wgetenv(L"PATH");
    const std::wstring folders = path ? path : L"";
    const std::wstring wideName = System::WideName(name);
    const bool hasExtension = wideName.find(L'.') != std::wstring::npos;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(L';', start);
        if (end == std::wstring::npos) {
            end = folders.size();
        }
        std::wstring folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        if (folder.empty()) {
            continue;
        }
        if (folder.back() != L'\\' && folder.back() != L'/') {
            folder += L'\\';
        }
        for (const wchar_t* extension : {L".exe", L""}) {
            if (*extension == L'\0' && !hasExtension) {
                continue;
            }
            const std::wstring candidate = folder + wideName + extension;
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            // Directories are skipped; any other existing file counts.
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return System::Utf8FromWide(candidate);
            }
        }
    }
    return "";
}

std::string HandedFileName(size_t, const std::string& path) {
    return path;
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildOptions& options, std::string& error) {
    StartHandles handles;
    if (!MakeStream(options.input, "", 0, handles, error) ||
        !MakeStream(options.output, options.outputPath, 1, handles, error) ||
        !MakeStream(options.error, options.errorPath, 2, handles, error)) {
        // StartHandles closes whatever was made so far.
        return nullptr;
    }
    // Only these handles reach the child, whatever else is inheritable now.
    std::vector<HANDLE> inherited;
    // Kept unique, since AsOutput makes error and output one handle.
    for (HANDLE handle : handles.theirs) {
        if (handle != nullptr && std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
            inherited.push_back(handle);
        }
    }
    SIZE_T attributeSize = 0;
    // This first call only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<char> attributeMemory(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeMemory.data());
    // No list is made when the child has no standard handles at all.
    const bool listMade = !inherited.empty() && InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
                          UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                    inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.theirs[0];
    startup.StartupInfo.hStdOutput = handles.theirs[1];
    startup.StartupInfo.hStdError = handles.theirs[2];
    if (listMade) {
        startup.lpAttributeList = attributes;
    }

    // argv[0] is the program path, quoted with the rest by WindowsCommandLine.
    std::vector<std::string> argv = {options.program};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::wstring commandLine = System::WideName(WindowsCommandLine(argv));
    const std::wstring program = System::WideName(options.program);
    const std::wstring folder = System::WideName(options.folder);
    const std::wstring environment = EnvironmentBlock(options.environment);
    // Own: a console of its own, which the console's Ctrl+C, Ctrl+Break and
    // close never reach (we end it after the current frame). Shared: a
    // process group of its own on our console, for RequestStop's
    // Ctrl+Break. Suspended until it is in its job, so that nothing it
    // starts escapes the job.
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                  (options.group == ChildGroup::Own ? CREATE_NO_WINDOW : CREATE_NEW_PROCESS_GROUP);
    if (listMade) {
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION started{};
    // Inheritance must be on for the listed handles to reach the child; the environment block goes
    // only when there are changes, otherwise the child gets ours.
    const BOOL made = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                     options.environment.empty() ? nullptr : const_cast<wchar_t*>(environment.c_str()),
                                     folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
    // Taken at once, before the next call can change the last error.
    const DWORD madeError = GetLastError();
    if (listMade) {
        DeleteProcThreadAttributeList(attributes);
    }
    if (!made) {
        error = Reason(madeError);
        return nullptr;
    }
    // Ended with the job when we end (a crash included): nothing is left
    // writing a film nobody will finish.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    // Without a job the child still runs; Kill then ends it with TerminateProcess.
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // Closing the last handle to the job ends every process in it.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (!AssignProcessToJobObject(job, started.hProcess)) {
            // Kill then ends the child alone.
            CloseIfOpen(job);
        }
    }
    ResumeThread(started.hThread);
    // The thread handle is not needed once the thread runs.
    CloseHandle(started.hThread);
    // Only an Own child with a job is watched by the stop watchdog.
    const bool registered = options.group == ChildGroup::Own && job != nullptr;
    if (registered) {
        RegisterChildGroup(reinterpret_cast<std::intptr_t>(job));
    }
    auto child = std::make_unique<WindowsChild>(started.hProcess, started.dwProcessId, job, registered,
                                                options.group == ChildGroup::Own, handles.ours[0],
                                                handles.ours[1], handles.ours[2]);
    // The child object now owns our pipe ends; nulling them keeps StartHandles from closing them,
    // while it still closes the child's ends.
    handles.ours[0] = handles.ours[1] = handles.ours[2] = nullptr;
    return child;
}

void RequestProcessStop(int64_t id) {
    // The id is taken as a process group's id on our console, as CREATE_NEW_PROCESS_GROUP makes
    // one.
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(id));
}

void KillProcess(int64_t id) {
    // Opened with the terminate right alone; nothing happens when it cannot be opened.
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (process != nullptr) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

bool ProcessRuns(int64_t id) {
    // A process that cannot be opened counts as not running.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return false;
    }
    // A zero wait that times out means the process is not yet signalled, so still running.
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

int64_t CurrentProcessId() {
    return GetCurrentProcessId();
}

bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a pipe or a file gives false.
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Windows has no SIGXFSZ, so there is nothing to change.
void ReportFileSizeLimitAsError() {}

} // namespace Platform

#endif
