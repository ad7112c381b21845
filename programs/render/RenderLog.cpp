#include "programs/render/RenderLog.h"

#include "programs/render/RenderOptions.h"
#include "system/File.h"
#include "system/Logger.h"
#include "system/Utf16.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The name of input whose file is the one described by log; empty when none.
std::string InputWithFile(const System::FileStatus& log, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        System::FileStatus info;
        // A pipe or device on Windows has no identity to compare.
        if (System::StatusOf(input, info) && info.identity == log.identity &&
            log.identity != System::FileIdentity{}) {
            return input;
        }
    }
    return "";
}

} // namespace

RenderLog::~RenderLog() {
    if (!started) {
        return;
    }
    if (file) {
        Logger::Instance().RemoveSink(LogSink{this, &RenderLog::ToFile});
        Logger::Instance().RemoveSink(LogSink{this, &RenderLog::WarningsToStandardError});
        std::fclose(file);
    } else {
        Logger::Instance().RemoveSink(DebugOutputSink());
    }
}

bool RenderLog::Start(const std::string& logPath, const std::vector<std::string>& inputs,
                      std::string& error) {
    if (logPath.empty()) {
        Logger::Instance().AddSink(DebugOutputSink());
        started = true;
        return true;
    }
    path = logPath;
    // By name too, for an input not made yet (a film's output, a missing
    // demo.mp3) that the log would otherwise become.
    std::error_code nameError;
    const fs::path logName = fs::weakly_canonical(fs::absolute(System::PathFromUtf8(path), nameError), nameError);
    for (const std::string& input : inputs) {
        std::error_code inputError;
        if (!nameError &&
            fs::weakly_canonical(fs::absolute(System::PathFromUtf8(input), inputError), inputError) == logName &&
            !inputError) {
            error = "the log " + path + " is the file " + input + " of this run, which it would overwrite";
            return false;
        }
    }
    // Not emptied yet: what the name holds is judged first. Without waiting,
    // so that a pipe nobody reads is refused rather than waited on.
    System::FileStatus info;
    const int fd = System::OpenForWriting(path, info);
    if (fd < 0) {
        error = "cannot write the log " + path + ": " +
                (errno == ELOOP ? std::string("it is a symbolic link") : std::string(std::strerror(errno)));
        return false;
    }
    std::string input;
    if (!(input = InputWithFile(info, inputs)).empty()) {
        error = "the log " + path + " is the file " + input + " of this run, which it would overwrite";
    } else if (info.kind == System::FileKind::Regular && !System::EmptyFile(fd)) {
        error = "cannot write the log " + path + ": " + std::strerror(errno);
    }
    if (!error.empty()) {
        System::CloseFile(fd);
        return false;
    }
    file = System::StreamOf(fd);
    if (!file) {
        error = "cannot write the log " + path + ": " + std::strerror(errno);
        System::CloseFile(fd);
        return false;
    }
    Logger::Instance().AddSink(LogSink{this, &RenderLog::ToFile});
    Logger::Instance().AddSink(LogSink{this, &RenderLog::WarningsToStandardError});
    started = true;
    return true;
}

bool RenderLog::Failed(std::string& error) const {
    if (!writeFailed) {
        return false;
    }
    error = "cannot write the log " + path + ": " +
            (writeErrno != 0 ? std::string(std::strerror(writeErrno)) : std::string("short write")) +
            "; its lines from there on are lost";
    return true;
}

void RenderLog::ToFile(void* target, const LogRecord& record) {
    auto* log = static_cast<RenderLog*>(target);
    if (log->writeFailed) {
        return;
    }
    std::string text = LogTextToUtf8(record.text);
    text.push_back('\n');
    errno = 0;
    // A line is on disk before the next frame starts: the log of a run that
    // is killed is whole up to its end.
    if (std::fwrite(text.data(), 1, text.size(), log->file) != text.size() || std::fflush(log->file) != 0) {
        log->writeFailed = true;
        log->writeErrno = errno;
    }
}

void RenderLog::WarningsToStandardError(void*, const LogRecord& record) {
    if (record.level != LogLevel::Info) {
        DebugOutputSinkFunction(nullptr, record);
    }
}

std::vector<std::string> RunInputs(const RenderOptions& options) {
    const fs::path folder = System::PathFromUtf8(options.folder);
    std::vector<std::string> inputs;
    for (const char* name : {"demo.lumo", "loading.lumo", "demo.mp3"}) {
        inputs.push_back(System::Utf8FromPath(folder / name));
    }
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder / "engine", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            inputs.push_back(System::Utf8FromPath(it->path()));
        }
    }
    if (OutputKindOf(options.out).value_or(OutputKind::Film) == OutputKind::Film) {
        inputs.push_back(options.out.empty() ? System::Utf8FromPath(folder / RenderOptions::DefaultOut)
                                             : options.out);
    }
    return inputs;
}
