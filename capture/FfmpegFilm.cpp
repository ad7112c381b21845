/*
 * Drives an ffmpeg child process that turns piped raw frames into a film. Begin validates the
 * target and creates the temporary file, and the first Write starts ffmpeg with that frame's time
 * as the music's start. Finish closes ffmpeg's input, waits for it, scans its error text for
 * failure lines, checks the result with ffprobe and only then commits the temporary over the
 * film's name. The encoder, the thread reading its error output, failed and framesWritten are
 * shared along that path; Begin must succeed before any Write.
 */
#include "capture/FfmpegFilm.h"

#include "platform/Platform.h"
#include "system/FileDescriptor.h"
#include "system/Log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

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

// The order of the files handed to ffmpeg and ffprobe.
constexpr size_t HandedFilm = 0;
// These must match the order in which StartEncoder and CheckFilm fill handedFiles: the film's
// descriptor first, the music's pushed after it.
constexpr size_t HandedMusic = 1;

// Case-insensitive, so "FILM.MKV" also selects matroska; paths shorter than the ending give false.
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

// The text's lines joined by "; ", without the last line end.
std::string OneLine(const std::string& text) {
    // Empty lines are skipped, so "a\n\nb\n" gives "a; b".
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

// ffmpeg's text with the name it was handed the film by named as the file it
// is.
std::string NamingTheFile(std::string text, const std::string& file) {
    // When the handed name is the file's own name there is nothing to replace.
    const std::string handed = "file:" + Platform::HandedFileName(HandedFilm, file);
    if (handed == "file:" + file) {
        return text;
    }
    // The search resumes after the inserted name, so the replacement text is never scanned again.
    for (size_t at = text.find(handed); at != std::string::npos; at = text.find(handed, at + file.size())) {
        text.replace(at, handed.size(), file);
    }
    return text;
}

// The number after "key=" on a line of ffprobe's output; false without one.
bool ProbedValue(const std::string& output, const std::string& key, double& value) {
    // Only a match at the start of a line counts, so "xduration=" is passed over; the first such
    // line decides, and text that is not a finite number gives false.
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
    // Kills ffmpeg, waits for it and discards the temporary, so no half-written film is left
    // behind.
    if (encoder) {
        Abandon();
    }
    const System::FileDescriptor closing(musicFd);
}

int FfmpegFilm::CrfOf(int quality) {
    // lround rounds halves away from zero: quality 95 gives 3, so the crf is 15. A quality above
    // 100 would go below 12, and the lower clamp turns 200 into 0.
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
    if (fs::is_directory(fs::symlink_status(path, error))) {
        LOG_ERROR("Cannot write the film %s: it is a folder; nothing is rendered", path.c_str());
        return false;
    }
    // Both programs are looked up before any frame is rendered, so a missing one costs no
    // rendering.
    for (const char* program : {"ffmpeg", "ffprobe"}) {
        if (Platform::FindProgram(program).empty()) {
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
        // musicFd may stay -1; StartEncoder then makes a silent film.
        musicFd = Platform::OpenMusicFile(music);
    }
    return true;
}

bool FfmpegFilm::StartEncoder(uint32_t firstFrame) {
    Platform::ChildOptions options;
    options.program = Platform::FindProgram("ffmpeg");
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    char start[32];
    // The music is seeked to the first frame's time: frame 90 at 30 fps gives "3.000000". The -ss
    // option precedes the music's -i, so it applies to that input.
    std::snprintf(start, sizeof start, "%.6f", static_cast<double>(firstFrame) / fps);
    std::vector<std::string>& arguments = options.arguments;
    // The pipe carries raw BGRA frames of the given size and rate, read from standard input.
    arguments = {"-hide_banner", "-loglevel", "error",      "-y", "-f",  "rawvideo",          "-pix_fmt",
                 "bgra",         "-s",        size,         "-framerate", std::to_string(fps), "-i", "pipe:0"};
    const bool withMusic = musicFd >= 0;
    // The files are handed over open and named by descriptor: what their
    // names hold now (a link, a pipe planted there) is never opened.
    options.handedFiles = {film.Descriptor()};
    if (withMusic) {
        options.handedFiles.push_back(musicFd);
        arguments.insert(arguments.end(),
                         {"-ss", start, "-i", "file:" + Platform::HandedFileName(HandedMusic, music)});
    }
    // Rows come bottom first from the read-back.
    arguments.insert(arguments.end(), {"-map", "0:v", "-vf", "vflip", "-c:v", "libx264", "-pix_fmt",
                                       "yuv420p", "-crf", std::to_string(CrfOf(quality))});
    if (withMusic) {
        // Padded with silence, then cut where the pictures end.
        arguments.insert(arguments.end(), {"-map", "1:a", "-c:a", "aac", "-af", "apad", "-shortest"});
    }
    // The container follows the film's own path, not the temporary's name.
    arguments.insert(arguments.end(), {"-f", EndsWithMkv(path) ? "matroska" : "mp4",
                                       "file:" + Platform::HandedFileName(HandedFilm, film.TemporaryPath())});
    options.input = Platform::ChildStream::Pipe;
    options.error = Platform::ChildStream::Pipe;
    options.group = Platform::ChildGroup::Own;

    std::string reason;
    encoder = Platform::ChildProcess::Start(options, reason);
    if (!encoder) {
        LOG_ERROR("Cannot make the film %s: ffmpeg cannot be started (%s)", path.c_str(), reason.c_str());
        return false;
    }
    // Read while ffmpeg runs, so that it never waits on a full pipe.
    errorReader = std::thread([this, child = encoder.get()] { errorOutput = child->ReadErrorToEnd(MaxErrorOutput); });
    return true;
}

bool FfmpegFilm::Write(const uint8_t* bgraBottomUp, uint32_t frame) {
    if (failed) {
        return false;
    }
    // The first Write starts the encoder. A failed start marks the film failed, so every later
    // Write returns false at once.
    if (!encoder && !StartEncoder(frame)) {
        failed = true;
        film.Discard();
        return false;
    }
    // The caller's buffer must hold width x height x 4 bytes, for example 8294400 for 1920 x 1080.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::string reason;
    if (!encoder->WriteInput(bgraBottomUp, bytes, reason)) {
        // Abandon joins the error reader, so errorOutput is complete before the log line uses it.
        Abandon();
        LOG_ERROR("Cannot make the film %s: ffmpeg stopped taking frames at frame %u (%s)%s%s; the rendering "
                  "stops",
                  path.c_str(), frame, reason.c_str(), errorOutput.empty() ? "" : ": ffmpeg says: ",
                  OneLine(errorOutput).c_str());
        failed = true;
        return false;
    }
    ++framesWritten;
    return true;
}

bool FfmpegFilm::WaitForEncoder() {
    // Closing the input lets ffmpeg see the end of the frames and finish. The reader is joined
    // after Wait because it only returns once the pipe closes.
    encoder->CloseInput();
    const bool exited = encoder->Wait() == 0;
    // ffmpeg has gone: its end of the pipe is closed.
    if (errorReader.joinable()) {
        errorReader.join();
    }
    encoder.reset();
    return exited;
}

void FfmpegFilm::Abandon() {
    // This also works with no encoder, which is why the destructor and Write failures can share
    // it.
    if (encoder) {
        encoder->Kill();
        WaitForEncoder();
    }
    film.Discard();
}

std::string FfmpegFilm::CheckFilm() const {
    Platform::ChildOptions options;
    options.program = Platform::FindProgram("ffprobe");
    // Counts the packets of the first video stream and asks for the container's duration, printed
    // as key=value lines.
    options.arguments = {"-v",
                         "error",
                         "-count_packets",
                         "-select_streams",
                         "v:0",
                         "-show_entries",
                         "stream=nb_read_packets:format=duration",
                         "-of",
                         "default=noprint_wrappers=1",
                         "file:" + Platform::HandedFileName(HandedFilm, film.TemporaryPath())};
    options.handedFiles = {film.Descriptor()};
    options.output = Platform::ChildStream::Pipe;
    // Error text goes into the same stream, so a failure message can quote it.
    options.error = Platform::ChildStream::AsOutput;
    options.group = Platform::ChildGroup::Own;
    std::string reason;
    const std::unique_ptr<Platform::ChildProcess> probe = Platform::ChildProcess::Start(options, reason);
    if (!probe) {
        return "ffprobe cannot be started: " + reason;
    }
    const std::string text = probe->ReadOutputToEnd(MaxErrorOutput);
    const bool exited = probe->Wait() == 0;
    double packets = 0.0;
    double duration = 0.0;
    if (!exited || !ProbedValue(text, "nb_read_packets", packets) ||
        !ProbedValue(text, "duration", duration)) {
        return "ffprobe cannot read it as a film" + (text.empty() ? std::string() : ": " + OneLine(text));
    }
    char line[160];
    // The packet count must equal the frames written exactly: 300 written needs 300 packets.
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
    // No encoder means Write was never called.
    if (!encoder) {
        // No frame was written: no film.
        LOG_ERROR("Cannot make the film %s: no frame was rendered", path.c_str());
        film.Discard();
        return false;
    }
    const bool exited = WaitForEncoder();
    std::string reason;
    // A nonzero exit is reported first; only a clean exit is searched for the failure lines.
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
            // Names the temporary file where ffmpeg's text named the handed one.
            reason += ": ffmpeg says: " + NamingTheFile(OneLine(errorOutput), film.TemporaryPath());
        }
    } else {
        // What ffmpeg said did not stop the film (a damaged frame of the
        // music, say): it is passed on all the same.
        if (!errorOutput.empty()) {
            LOG_WARNING("ffmpeg, making the film %s, says: %s", path.c_str(), OneLine(errorOutput).c_str());
        }
        // An empty reason from CheckFilm lets the commit go ahead.
        reason = CheckFilm();
    }
    // The commit is tried only when every check passed; its own reason is then extended.
    if (reason.empty() && !film.Commit(reason)) {
        reason = "it cannot be renamed into place: " + reason;
    }
    if (!reason.empty()) {
        // Any failure removes the temporary, so the film's name keeps what it held before.
        film.Discard();
        LOG_ERROR("Cannot make the film %s: %s; its unfinished file is removed and the file of that name is "
                  "left as it was",
                  path.c_str(), reason.c_str());
        return false;
    }
    return true;
}
