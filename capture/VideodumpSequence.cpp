/*
 * Writes each frame as a JPEG under a fixed numbered name in one folder. Afterwards it writes a
 * manifest and warns about stale frames left from older captures. With no worker threads, Take
 * writes at once through Write. Otherwise Take queues jobs that workers encode in parallel, each
 * with its own JpegEncoder, and the workers then take turns by sequence number so files land in
 * frame order. The mutex and condition variable carry the queue, the turn counter and the first
 * failure from worker to caller. ReportWorkerFailure moves that failure to the calling thread,
 * where it is logged once.
 */
#include "capture/VideodumpSequence.h"

#include "system/File.h"
#include "system/Log.h"
#include "system/ReplacingFile.h"
#include "system/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

std::string VideoFrameFileName(uint32_t frame) {
    char name[32];
    // Frame 42 gives "videodump-00000042.jpeg"; a frame from 100000000 on takes 9 or 10 digits,
    // since %08u only sets a minimum width.
    std::snprintf(name, sizeof name, "videodump-%08u.jpeg", frame);
    return name;
}

namespace {

using StepClock = std::chrono::steady_clock;

double StepSecondsSince(StepClock::time_point start) {
    return std::chrono::duration<double>(StepClock::now() - start).count();
}

// The frame number of a file name VideoFrameFileName makes (8 to 10 digits);
// false for any other name.
bool ParseFrameFileName(std::string_view name, uint32_t& frame) {
    constexpr std::string_view Prefix = "videodump-";
    constexpr std::string_view Suffix = ".jpeg";
    if (!name.starts_with(Prefix) || !name.ends_with(Suffix)) {
        return false;
    }
    // For "videodump-00000042.jpeg" this leaves "00000042", which the loop reads as 42.
    const std::string_view digits = name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    if (digits.size() < 8 || digits.size() > 10) {
        return false;
    }
    // Up to ten digits accumulate in 64 bits, so "9999999999" cannot overflow before the
    // UINT32_MAX check rejects it.
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return false;
    }
    frame = static_cast<uint32_t>(value);
    return true;
}

} // namespace

// A negative count becomes 0, which means no workers, so Take writes each frame itself.
VideodumpSequence::VideodumpSequence(int threads) : threadCount(std::clamp(threads, 0, MaxThreads)) {}

VideodumpSequence::~VideodumpSequence() {
    StopWorkers();
}

int VideodumpSequence::ThreadsFromEnvironment() {
    const char* text = std::getenv("LUMO_CAPTURE_THREADS");
    if (!text) {
        return DefaultThreads;
    }
    const std::string_view value(text);
    // Only one digit is accepted, so "12" or "-1" falls to the default with a warning even when
    // the value would fit.
    if (value.size() == 1 && value[0] >= '0' && value[0] - '0' <= MaxThreads) {
        return value[0] - '0';
    }
    LOG_WARNING("LUMO_CAPTURE_THREADS is \"%s\", not a count from 0 to %d: capturing with %d worker threads",
                text, MaxThreads, DefaultThreads);
    return DefaultThreads;
}

void VideodumpSequence::Allocate(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Frames of the old size may still be queued: they are written first.
    StopWorkers();
    // The calling thread's encoder serves Write when there are no workers.
    encoder.Allocate(width, height);
    workerEncoders.clear();
    for (int i = 0; i < threadCount; ++i) {
        workerEncoders.push_back(std::make_unique<JpegEncoder>());
        // Logged by the encoder; its frames then fail and are reported once.
        workerEncoders.back()->Allocate(width, height);
    }
    StartWorkers();
}

void VideodumpSequence::SetFolder(const std::string& newFolder) {
    folder = newFolder;
    // With the slash added, PathOf is plain concatenation: "out" becomes "out/"; an empty folder
    // stays empty and means the working folder.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
}

std::string VideodumpSequence::PathOf(uint32_t frame) const {
    return folder + VideoFrameFileName(frame);
}

std::string VideodumpSequence::FolderName() const {
    if (!folder.empty()) {
        // Drops the slash that SetFolder added.
        return folder.substr(0, folder.size() - 1);
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("the working folder") : System::Utf8FromPath(current);
}

void VideodumpSequence::ReportFailure(const std::string& path, const std::string& reason) {
    // Only the first failure is logged; later ones are dropped because the capture has already
    // stopped.
    if (stopped) {
        return;
    }
    stopped = true;
    LOG_ERROR("Cannot write video frame %s: %s; the capture stops, so no later frame is written",
              path.c_str(), reason.c_str());
}

void VideodumpSequence::ReportWorkerFailure() {
    std::string path;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping empties the stored failure, so each worker failure is reported at most once.
        path.swap(failedPath);
        reason.swap(failedReason);
    }
    if (!path.empty()) {
        ReportFailure(path, reason);
    }
}

void VideodumpSequence::ReportUnread(uint32_t frame, const std::string& reason) {
    // A worker's failure is of an earlier frame: it is the one to tell.
    ReportWorkerFailure();
    ReportFailure(PathOf(frame), reason);
}

bool VideodumpSequence::Begin() {
    // Frames are renamed into place: nothing that already holds a frame's
    // name, or a link planted there, is ever opened for writing.
    std::string reason;
    const std::string manifest = folder + CaptureManifestName;
    // Removing the manifest is tried only when the folder takes a file; ENOENT just means there
    // was none to remove.
    if (System::FolderTakesFile(PathOf(0), reason) && !System::RemoveFile(manifest) && errno != ENOENT) {
        reason = std::string("the manifest of an earlier capture cannot be removed: ") + std::strerror(errno);
    }
    // A non-empty reason comes either from FolderTakesFile or from the removal above, and either
    // one blocks the capture.
    if (!reason.empty()) {
        LOG_ERROR("Cannot write video frames into %s (%s): %s; nothing is captured", FolderName().c_str(),
                  VideoFrameFileName(0).c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool VideodumpSequence::Finish(bool complete) {
    // The manifest is written even for a stopped run, with complete=no, so the frames it counts
    // are still usable.
    const bool written = WriteManifest(complete);
    WarnAboutLaterFrames();
    return written;
}

bool VideodumpSequence::WriteManifest(bool complete) {
    const uint32_t frames = FramesWritten();
    char text[160];
    const int length =
        std::snprintf(text, sizeof text, "frames=%u\npattern=videodump-%%08d.jpeg\nrate=60\ncomplete=%s\n",
                      frames, complete ? "yes" : "no");
    const std::string path = folder + CaptureManifestName;
    std::string error;
    if (System::ReplaceFile(path, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length),
                            error)) {
        return true;
    }
    LOG_ERROR("Cannot write the capture's manifest %s: %s; tools/encode-video.sh cannot tell this capture's "
              "frames from older ones",
              path.c_str(), error.c_str());
    return false;
}

void VideodumpSequence::WarnAboutLaterFrames() {
    const uint32_t written = FramesWritten();
    std::error_code error;
    std::filesystem::directory_iterator it(
        folder.empty() ? std::filesystem::path(".") : System::PathFromUtf8(folder), error);
    size_t count = 0;
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;
    // A listing error ends the scan quietly; the warning is advisory and does not change the
    // result.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        uint32_t frame = 0;
        std::error_code typeError;
        // Only frames numbered from written up are stale: if 100 frames were written, files 100
        // and up belong to an earlier run.
        if (ParseFrameFileName(System::Utf8FromPath(it->path().filename()), frame) && frame >= written &&
            it->is_regular_file(typeError)) {
            ++count;
            first = std::min(first, frame);
            last = std::max(last, frame);
        }
    }
    if (count == 0) {
        return;
    }
    const std::string firstName = VideoFrameFileName(first);
    const std::string lastName = VideoFrameFileName(last);
    // With 50 stale files numbered 100 to 149, this names videodump-00000100.jpeg to
    // videodump-00000149.jpeg; a single file is named alone.
    LOG_WARNING(
        "%zu videodump file%s of an earlier capture lie%s past this capture's last frame in %s (%s%s%s): "
        "left out of this film by tools/encode-video.sh, not deleted",
        count, count == 1 ? "" : "s", count == 1 ? "s" : "", FolderName().c_str(), firstName.c_str(),
        count == 1 ? "" : " to ", count == 1 ? "" : lastName.c_str());
}

bool VideodumpSequence::WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error) {
    // Encodes with the calling thread's encoder, then replaces the file; && skips the file when
    // encoding fails.
    return encoder.Encode(bgraBottomUp, error) &&
           System::ReplaceFile(path, encoder.Data(), encoder.Size(), error);
}

bool VideodumpSequence::Write(const uint8_t* bgraBottomUp, uint32_t frame) {
    // Cleared first so a failed or skipped step shows zero time rather than the previous frame's.
    lastStepTimes = StepTimes();
    if (Failed()) {
        return false;
    }
    const std::string path = PathOf(frame);
    StepClock::time_point start = StepClock::now();
    std::string error;
    if (!encoder.Encode(bgraBottomUp, error)) {
        ReportFailure(path, error);
        return false;
    }
    lastStepTimes.encode = StepSecondsSince(start);
    // When files are not written, the frame is only encoded and timed, and framesWritten does not
    // count it.
    if (!writeFiles) {
        return true;
    }
    start = StepClock::now();
    const bool written = System::ReplaceFile(path, encoder.Data(), encoder.Size(), error);
    lastStepTimes.write = StepSecondsSince(start);
    if (!written) {
        ReportFailure(path, error);
        return false;
    }
    ++framesWritten;
    return true;
}

bool VideodumpSequence::Take(CapturedFrame frame) {
    if (workers.empty()) {
        // With no workers the frame is written synchronously.
        return Write(frame.Pixels(), frame.Number());
    }
    // A worker's earlier failure is logged here, on the calling thread, before this frame is
    // refused.
    ReportWorkerFailure();
    if (Failed()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        Job job;
        job.path = PathOf(frame.Number());
        // The frame and its pixel buffer move into the job; the worker releases them after
        // encoding.
        job.frame = std::move(frame);
        // The sequence number fixes this frame's turn to write, whichever worker encodes it first.
        job.sequence = nextSequence++;
        // writeFiles is copied per job, so a job keeps the setting it had when queued.
        job.write = writeFiles;
        queue.push_back(std::move(job));
    }
    changed.notify_all();
    return true;
}

void VideodumpSequence::Drain() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Every queued job advances nextToWrite, even when skipped, so this wait ends once all are
        // done.
        changed.wait(lock, [this] { return nextToWrite == nextSequence; });
    }
    ReportWorkerFailure();
}

void VideodumpSequence::StartWorkers() {
    stopping = false;
    for (const std::unique_ptr<JpegEncoder>& workerEncoder : workerEncoders) {
        // The reference points into a unique_ptr's object, so it stays valid while the vector of
        // pointers grows.
        workers.emplace_back([this, &encoder = *workerEncoder] { WorkerLoop(encoder); });
    }
}

void VideodumpSequence::StopWorkers() {
    if (workers.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so a worker cannot check its wait condition between this change and
        // the notify.
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Emptying workers sends Take back to synchronous writes until StartWorkers runs again.
    workers.clear();
}

void VideodumpSequence::WorkerLoop(JpegEncoder& ownEncoder) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Workers return only once stopping is set and the queue is empty.
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            // Queued frames are still written when the workers are stopped.
            if (queue.empty()) {
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
        }
        std::string error;
        bool ok = ownEncoder.Encode(job.frame.Pixels(), error);
        // The pixels are no longer needed: their buffer can take a new frame.
        job.frame.Release();
        {
            // Files are written in frame order, so whatever the run's end,
            // the frames on disk are the first ones, each whole.
            std::unique_lock<std::mutex> lock(mutex);
            // Only the job whose sequence equals nextToWrite passes, so files go to disk one at a
            // time, in the order they were queued.
            changed.wait(lock, [this, &job] { return nextToWrite == job.sequence; });
        }
        // After a failed frame no later one is written, so the files on
        // disk stay the first frames, without a gap.
        const bool skip = workerFailed.load();
        if (ok && job.write && !skip) {
            // The encoder belongs to this worker alone, so its data stays put while other workers
            // encode.
            ok = System::ReplaceFile(job.path, ownEncoder.Data(), ownEncoder.Size(), error);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the first failure is recorded; for a skipped frame nothing is recorded and
            // nothing is counted.
            if (!skip && !ok) {
                failedPath = job.path;
                failedReason = error;
                workerFailed = true;
            } else if (!skip && job.write) {
                ++framesWritten;
            }
            // The turn advances on success, failure and skip alike; without this, later jobs and
            // Drain would wait forever.
            ++nextToWrite;
        }
        changed.notify_all();
    }
}
