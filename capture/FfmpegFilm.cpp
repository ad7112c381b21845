#include "capture/FfmpegFilm.h"

#include "platform/Platform.h"
#include "system/Interruption.h"
#include "system/Log.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ffmpeg keeps at most this much of its standard error: enough for the
// lines that say why a film failed.
constexpr size_t MaxErrorOutput = 16384;

// Lines ffmpeg writes when the film could not be written whole, even when it
// exits with 0 afterwards (ffmpeg 5.1 does after a failed trailer).
constexpr const char* OutputFailures[] = {
    "Error writing trailer",
    "Error closing file",
    "av_interleaved_write_frame()",
    "Error muxing a packet",
    "Error submitting a packet to the muxer",
};

// Where the child finds the files it is handed.
constexpr int ChildFilmFd = 3;
constexpr int ChildMusicFd = 4;

bool EndsWithMkv(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ending == ".mkv";
}

// A program's path on PATH; empty when there is none.
std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A copy of fd above the standard descriptors and the ones handed to a
// child, so that moving it there in the child is a real dup2 (which clears
// close-on-exec). -1 for -1.
int HighCopy(int fd) {
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

// Starts program in a process group of its own (Ctrl+C on the terminal
// reaches lumo-render only, which ends the film after the current frame)
// with the descriptors moved to their places (source, place). The group is
// registered with the stop watchdog. -1, with the reason in error, when it
// cannot be started.
pid_t Spawn(const std::string& program, std::vector<std::string>& arguments,
            const std::vector<std::pair<int, int>>& descriptors, std::string& error) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [source, place] : descriptors) {
        posix_spawn_file_actions_adddup2(&actions, source, place);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = std::strerror(spawned);
        return -1;
    }
    RegisterChildGroup(child);
    return child;
}

// Waits for a child Spawn started and reaps it; true when it exited with 0.
// Its group is forgotten before it is reaped, while its id cannot yet be
// anybody else's.
bool WaitForChild(pid_t child) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    ForgetChildGroup(child);
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads fd to its end, keeping at most limit bytes.
std::string ReadToEnd(int fd, size_t limit) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (text.size() < limit) {
            text.append(buffer, std::min(static_cast<size_t>(got), limit - text.size()));
        }
    }
    return text;
}

// The text's lines joined by "; ", without the last line end.
std::string OneLine(const std::string& text) {
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            if (!line.empty()) {
                line += "; ";
            }
            line.append(text, start, end - start);
        }
        start = end + 1;
    }
    return line;
}

// ffmpeg's text with the descriptor it was handed named as the file it is.
std::string NamingTheFile(std::string text, const std::string& file) {
    const std::string handed = "file:/dev/fd/" + std::to_string(ChildFilmFd);
    for (size_t at = text.find(handed); at != std::string::npos; at = text.find(handed, at + file.size())) {
        text.replace(at, handed.size(), file);
    }
    return text;
}

// The number after "key=" on a line of ffprobe's output; false without one.
bool ProbedValue(const std::string& output, const std::string& key, double& value) {
    const std::string prefix = key + "=";
    size_t at = 0;
    while ((at = output.find(prefix, at)) != std::string::npos) {
        if (at == 0 || output[at - 1] == '\n') {
            const char* start = output.c_str() + at + prefix.size();
            char* end = nullptr;
            value = std::strtod(start, &end);
            return end != start && std::isfinite(value);
        }
        at += prefix.size();
    }
    return false;
}

} // namespace

FfmpegFilm::FfmpegFilm(std::string path, std::string music, int width, int height, int fps, int quality)
    : path(std::move(path)), music(std::move(music)), width(width), height(height), fps(fps),
      quality(quality) {}

FfmpegFilm::~FfmpegFilm() {
    if (encoder > 0) {
        Abandon();
    }
    if (musicFd >= 0) {
        ::close(musicFd);
    }
}

int FfmpegFilm::CrfOf(int quality) {
    const int crf = 12 + static_cast<int>(std::lround(0.6 * (100 - quality)));
    return crf > 51 ? 51 : crf < 0 ? 0 : crf;
}

bool FfmpegFilm::Begin() {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        LOG_ERROR("Cannot write the film %s: no such folder; nothing is rendered", path.c_str());
        return false;
    }
    // The rename at the end could never replace a folder.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        LOG_ERROR("Cannot write the film %s: it is a folder; nothing is rendered", path.c_str());
        return false;
    }
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        if (FindProgram(program).empty()) {
            LOG_ERROR("Cannot make the film %s: %s is not on PATH (Debian's ffmpeg package: bash "
                      "tools/install-deps.sh ffmpeg); nothing is rendered",
                      path.c_str(), program);
            return false;
        }
    }
    std::string reason;
    if (!film.Create(path, reason)) {
        LOG_ERROR("Cannot write the film %s: %s; nothing is rendered", path.c_str(), reason.c_str());
        return false;
    }
    if (!music.empty()) {
        musicFd = Platform::OpenMusicFile(music);
    }
    return true;
}

bool FfmpegFilm::StartEncoder(uint32_t firstFrame) {
    const std::string program = FindProgram("ffmpeg");
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    char start[32];
    std::snprintf(start, sizeof start, "%.6f", static_cast<double>(firstFrame) / fps);
    std::vector<std::string> arguments = {program, "-hide_banner", "-loglevel",         "error", "-y",
                                          "-f",    "rawvideo",     "-pix_fmt",          "bgra",  "-s",
                                          size,    "-framerate",   std::to_string(fps), "-i",    "pipe:0"};
    const bool withMusic = musicFd >= 0;
    // The files are handed over open and named by descriptor: what their
    // names hold now (a link, a pipe planted there) is never opened.
    const std::string childMusic = "file:/dev/fd/" + std::to_string(ChildMusicFd);
    if (withMusic) {
        arguments.insert(arguments.end(), {"-ss", start, "-i", childMusic});
    }
    // Rows come bottom first from the read-back.
    arguments.insert(arguments.end(), {"-map", "0:v", "-vf", "vflip", "-c:v", "libx264", "-pix_fmt",
                                       "yuv420p", "-crf", std::to_string(CrfOf(quality))});
    if (withMusic) {
        // Padded with silence, then cut where the pictures end.
        arguments.insert(arguments.end(), {"-map", "1:a", "-c:a", "aac", "-af", "apad", "-shortest"});
    }
    arguments.insert(arguments.end(), {"-f", EndsWithMkv(path) ? "matroska" : "mp4",
                                       "file:/dev/fd/" + std::to_string(ChildFilmFd)});

    int frames[2];
    int errors[2];
    if (::pipe2(frames, O_CLOEXEC) != 0) {
        LOG_ERROR("Cannot make the film %s: no pipe to ffmpeg (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        LOG_ERROR("Cannot make the film %s: no pipe from ffmpeg (%s)", path.c_str(), std::strerror(errno));
        ::close(frames[0]);
        ::close(frames[1]);
        return false;
    }
    const int filmCopy = HighCopy(film.Descriptor());
    const int musicCopy = HighCopy(musicFd);
    std::vector<std::pair<int, int>> descriptors = {{frames[0], 0}, {errors[1], 2}, {filmCopy, ChildFilmFd}};
    if (withMusic) {
        descriptors.emplace_back(musicCopy, ChildMusicFd);
    }
    std::string reason;
    encoder = Spawn(program, arguments, descriptors, reason);
    for (int fd : {frames[0], errors[1], filmCopy, musicCopy}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (encoder < 0) {
        ::close(frames[1]);
        ::close(errors[0]);
        LOG_ERROR("Cannot make the film %s: ffmpeg cannot be started (%s)", path.c_str(), reason.c_str());
        return false;
    }
    pipeFd = frames[1];
    // Read while ffmpeg runs, so that it never waits on a full pipe.
    errorReader = std::thread([this, fd = errors[0]] {
        errorOutput = ReadToEnd(fd, MaxErrorOutput);
        ::close(fd);
    });
    // A dead encoder shows as a failed write, not as a signal that ends us.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool FfmpegFilm::Write(const uint8_t* bgraBottomUp, uint32_t frame) {
    if (failed) {
        return false;
    }
    if (encoder < 0 && !StartEncoder(frame)) {
        failed = true;
        film.Discard();
        return false;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!WriteAll(pipeFd, bgraBottomUp, bytes)) {
        const int reason = errno;
        Abandon();
        LOG_ERROR("Cannot make the film %s: ffmpeg stopped taking frames at frame %u (%s)%s%s; the rendering "
                  "stops",
                  path.c_str(), frame, std::strerror(reason),
                  errorOutput.empty() ? "" : ": ffmpeg says: ", OneLine(errorOutput).c_str());
        failed = true;
        return false;
    }
    ++framesWritten;
    return true;
}

bool FfmpegFilm::WaitForEncoder() {
    if (pipeFd >= 0) {
        ::close(pipeFd);
        pipeFd = -1;
    }
    const bool exited = WaitForChild(encoder);
    encoder = -1;
    // ffmpeg has gone: its end of the pipe is closed.
    if (errorReader.joinable()) {
        errorReader.join();
    }
    return exited;
}

void FfmpegFilm::Abandon() {
    if (encoder > 0) {
        kill(-encoder, SIGKILL);
        WaitForEncoder();
    }
    film.Discard();
}

std::string FfmpegFilm::CheckFilm() const {
    std::vector<std::string> arguments = {FindProgram("ffprobe"),
                                          "-v",
                                          "error",
                                          "-count_packets",
                                          "-select_streams",
                                          "v:0",
                                          "-show_entries",
                                          "stream=nb_read_packets:format=duration",
                                          "-of",
                                          "default=noprint_wrappers=1",
                                          "file:/dev/fd/" + std::to_string(ChildFilmFd)};
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return std::string("no pipe from ffprobe: ") + std::strerror(errno);
    }
    const int filmCopy = HighCopy(film.Descriptor());
    std::string reason;
    const pid_t probe =
        Spawn(arguments[0], arguments, {{output[1], 1}, {output[1], 2}, {filmCopy, ChildFilmFd}}, reason);
    ::close(output[1]);
    if (filmCopy >= 0) {
        ::close(filmCopy);
    }
    if (probe < 0) {
        ::close(output[0]);
        return "ffprobe cannot be started: " + reason;
    }
    const std::string text = ReadToEnd(output[0], MaxErrorOutput);
    ::close(output[0]);
    const bool exited = WaitForChild(probe);
    double packets = 0.0;
    double duration = 0.0;
    if (!exited || !ProbedValue(text, "nb_read_packets", packets) ||
        !ProbedValue(text, "duration", duration)) {
        return "ffprobe cannot read it as a film" + (text.empty() ? std::string() : ": " + OneLine(text));
    }
    char line[160];
    if (packets != static_cast<double>(framesWritten)) {
        std::snprintf(line, sizeof line, "ffprobe finds %.0f of the %u frames written", packets,
                      framesWritten);
        return line;
    }
    // Its last frame starts a frame before the end.
    const double shortest = (static_cast<double>(framesWritten) - 1.0) / fps;
    if (duration < shortest) {
        std::snprintf(line, sizeof line,
                      "ffprobe finds it %.3f s long, not the %.3f s of the %u frames written", duration,
                      static_cast<double>(framesWritten) / fps, framesWritten);
        return line;
    }
    return "";
}

bool FfmpegFilm::Finish(bool) {
    if (failed) {
        return false;
    }
    if (encoder < 0) {
        // No frame was written: no film.
        LOG_ERROR("Cannot make the film %s: no frame was rendered", path.c_str());
        film.Discard();
        return false;
    }
    const bool exited = WaitForEncoder();
    std::string reason;
    if (!exited) {
        reason = "ffmpeg refused it";
    } else {
        for (const char* failure : OutputFailures) {
            if (errorOutput.find(failure) != std::string::npos) {
                reason = "ffmpeg could not write it whole";
                break;
            }
        }
    }
    if (!reason.empty()) {
        if (!errorOutput.empty()) {
            reason += ": ffmpeg says: " + NamingTheFile(OneLine(errorOutput), film.TemporaryPath());
        }
    } else {
        // What ffmpeg said did not stop the film (a damaged frame of the
        // music, say): it is passed on all the same.
        if (!errorOutput.empty()) {
            LOG_WARNING("ffmpeg, making the film %s, says: %s", path.c_str(), OneLine(errorOutput).c_str());
        }
        reason = CheckFilm();
    }
    if (reason.empty() && !film.Commit(reason)) {
        reason = "it cannot be renamed into place: " + reason;
    }
    if (!reason.empty()) {
        film.Discard();
        LOG_ERROR("Cannot make the film %s: %s; its unfinished file is removed and the file of that name is "
                  "left as it was",
                  path.c_str(), reason.c_str());
        return false;
    }
    return true;
}
