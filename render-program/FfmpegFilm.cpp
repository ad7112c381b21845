/*
 * Streams rendered frames into an ffmpeg child process that writes the film to a .part file. Begin
 * only checks the folder, write access and ffmpeg on PATH. The first Write spawns ffmpeg, with the
 * music seeked to that frame's time, and each Write pushes one raw BGRA frame down its standard
 * input. Finish closes the pipe, waits for ffmpeg's exit status and renames the .part file onto
 * the film's name only on success. A failed write latches failed, stops ffmpeg and removes the
 * .part file.
 */
#include "render-program/FfmpegFilm.h"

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
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The process's environment, which posix_spawn passes on to ffmpeg.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Case-insensitive test for a ".mkv" ending: "Film.MKV" gives true, and names shorter than four
// characters give false. It picks matroska rather than mp4 as the output format.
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

// ffmpeg's path on PATH; empty when there is none.
std::string FindFfmpeg() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    // The test is <= rather than < so that a trailing colon, or an empty PATH, still yields one
    // last empty entry, read as the current folder: "/usr/bin:" tries /usr/bin/ffmpeg, then
    // ./ffmpeg.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    // write may take fewer bytes than asked when the pipe is full; the loop goes on from where it
    // stopped and retries calls interrupted by a signal.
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

} // namespace

FfmpegFilm::FfmpegFilm(std::string path, std::string music, int width, int height, int fps, int quality)
    : path(std::move(path)), music(std::move(music)), width(width), height(height), fps(fps),
      quality(quality) {
    partPath = this->path + ".part";
}

FfmpegFilm::~FfmpegFilm() {
    if (encoder > 0) {
        Abandon();
    }
}

int FfmpegFilm::CrfOf(int quality) {
    // Worked: quality 90 gives 12 + lround(6) = 18; quality 0 gives 72, clamped to 51.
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
    // Creating and removing the .part file proves the folder takes new files before any frame is
    // rendered.
    std::FILE* probe = std::fopen(partPath.c_str(), "wb");
    if (!probe) {
        LOG_ERROR("Cannot write the film %s: %s; nothing is rendered", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(probe);
    std::remove(partPath.c_str());
    if (FindFfmpeg().empty()) {
        LOG_ERROR("Cannot make the film %s: ffmpeg is not on PATH (Debian's ffmpeg package: bash "
                  "tools/install-deps.sh ffmpeg); nothing is rendered",
                  path.c_str());
        return false;
    }
    return true;
}

bool FfmpegFilm::StartEncoder(uint32_t firstFrame) {
    const std::string program = FindFfmpeg();
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    char start[32];
    // The music's seek offset in seconds: frame 150 at 30 fps gives "5.000000", so sound and
    // picture line up when rendering starts mid-film.
    std::snprintf(start, sizeof start, "%.6f", static_cast<double>(firstFrame) / fps);
    std::vector<std::string> arguments = {program, "-hide_banner", "-loglevel",         "error", "-y",
                                          "-f",    "rawvideo",     "-pix_fmt",          "bgra",  "-s",
                                          size,    "-framerate",   std::to_string(fps), "-i",    "pipe:0"};
    const bool withMusic = !music.empty();
    if (withMusic) {
        // "file:" so that no name is read as a protocol ("http:") or, with a
        // leading dash, as an option.
        arguments.insert(arguments.end(), {"-ss", start, "-i", "file:" + music});
    }
    // Rows come bottom first from the read-back.
    arguments.insert(arguments.end(), {"-map", "0:v", "-vf", "vflip", "-c:v", "libx264", "-pix_fmt",
                                       "yuv420p", "-crf", std::to_string(CrfOf(quality))});
    if (withMusic) {
        // Padded with silence, then cut where the pictures end.
        arguments.insert(arguments.end(), {"-map", "1:a", "-c:a", "aac", "-af", "apad", "-shortest"});
    }
    arguments.insert(arguments.end(), {"-f", EndsWithMkv(path) ? "matroska" : "mp4", "file:" + partPath});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    // With O_CLOEXEC only the read end, duplicated onto standard input, reaches ffmpeg. An
    // inherited write end would keep the pipe open, and ffmpeg would never see the end of its
    // input.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        LOG_ERROR("Cannot make the film %s: no pipe to ffmpeg (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // A group of its own: Ctrl+C on the terminal reaches lumo-render only,
    // which ends the film after the current frame.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawn(&encoder, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // posix_spawn returns the error number itself rather than setting errno, hence
    // strerror(spawned); encoder is reset so that nothing later acts on it.
    if (spawned != 0) {
        ::close(fds[1]);
        encoder = -1;
        LOG_ERROR("Cannot make the film %s: ffmpeg cannot be started (%s)", path.c_str(),
                  std::strerror(spawned));
        return false;
    }
    // From here encoder and pipeFd both name the running ffmpeg; they go back to -1 once it is
    // reaped.
    pipeFd = fds[1];
    // A dead encoder shows as a failed write, not as a signal that ends us.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool FfmpegFilm::Write(const uint8_t* bgraBottomUp, uint32_t frame) {
    if (failed) {
        return false;
    }
    // ffmpeg starts lazily on the first frame written, so that frame's number fixes the music's
    // start; a failed start latches failed, and every later Write returns false at once.
    if (encoder < 0 && !StartEncoder(frame)) {
        failed = true;
        return false;
    }
    // One tightly packed BGRA frame: 1920 x 1080 gives 8,294,400 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!WriteAll(pipeFd, bgraBottomUp, bytes)) {
        LOG_ERROR(
            "Cannot make the film %s: ffmpeg stopped taking frames at frame %u (%s); the rendering stops",
            path.c_str(), frame, std::strerror(errno));
        failed = true;
        Abandon();
        return false;
    }
    ++framesWritten;
    return true;
}

bool FfmpegFilm::WaitForEncoder() {
    // Closing standard input first lets ffmpeg finish the file and exit; waiting with the pipe
    // still open would block for good.
    if (pipeFd >= 0) {
        ::close(pipeFd);
        pipeFd = -1;
    }
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(encoder, &status, 0);
    } while (done < 0 && errno == EINTR);
    // Reset even when waitpid failed, so neither the destructor nor Abandon acts on this process
    // again.
    encoder = -1;
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void FfmpegFilm::Abandon() {
    if (encoder > 0) {
        // SIGTERM, then a blocking wait, so the child is reaped before the .part file is removed.
        kill(encoder, SIGTERM);
        WaitForEncoder();
    }
    std::remove(partPath.c_str());
}

bool FfmpegFilm::Finish(bool) {
    if (failed) {
        return false;
    }
    if (encoder < 0) {
        // No frame was written: no film.
        LOG_ERROR("Cannot make the film %s: no frame was rendered", path.c_str());
        return false;
    }
    if (!WaitForEncoder()) {
        LOG_ERROR("Cannot make the film %s: ffmpeg refused it (its messages are above)", path.c_str());
        std::remove(partPath.c_str());
        return false;
    }
    // A failed rename also removes the .part file, so no unfinished file is left behind.
    if (std::rename(partPath.c_str(), path.c_str()) != 0) {
        LOG_ERROR("Cannot make the film %s: %s", path.c_str(), std::strerror(errno));
        std::remove(partPath.c_str());
        return false;
    }
    return true;
}
