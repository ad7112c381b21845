#include "capture/VideoCapture.h"

#include "capture/Downsample.h"
#include "capture/FrameSink.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/PixelPackBuffer.h"
#include "gfx/Texture.h"
#include "render/RenderTargets.h"
#include "system/Log.h"
#include "system/File.h"
#include "system/ReplacingFile.h"
#include "system/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>

std::string VideoFrameFileName(uint32_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "videodump-%08u.jpeg", frame);
    return name;
}

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The frame number of a file name VideoFrameFileName makes (8 to 10 digits);
// false for any other name.
bool ParseFrameFileName(std::string_view name, uint32_t& frame) {
    constexpr std::string_view Prefix = "videodump-";
    constexpr std::string_view Suffix = ".jpeg";
    if (!name.starts_with(Prefix) || !name.ends_with(Suffix)) {
        return false;
    }
    const std::string_view digits = name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
    if (digits.size() < 8 || digits.size() > 10) {
        return false;
    }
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

VideoCapture::VideoCapture(int threads) : threadCount(std::clamp(threads, 0, MaxThreads)) {}

VideoCapture::~VideoCapture() {
    StopWorkers();
}

int VideoCapture::ThreadsFromEnvironment() {
    const char* text = std::getenv("LUMO_CAPTURE_THREADS");
    if (!text) {
        return DefaultThreads;
    }
    const std::string_view value(text);
    if (value.size() == 1 && value[0] >= '0' && value[0] - '0' <= MaxThreads) {
        return value[0] - '0';
    }
    LOG_WARNING("LUMO_CAPTURE_THREADS is \"%s\", not a count from 0 to %d: capturing with %d worker threads",
                text, MaxThreads, DefaultThreads);
    return DefaultThreads;
}

bool VideoCapture::Allocate(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        return false;
    }
    // Frames of the old size may still be on their way.
    Finish();
    width = newWidth;
    height = newHeight;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (sink) {
        StopWorkers();
        workerEncoders.clear();
        image = {};
        filtered = {};
        try {
            if (threadCount == 0) {
                image.reserve(bytes);
            }
            if (sinkFactor > 1) {
                filtered.reserve(bytes / static_cast<size_t>(sinkFactor) / static_cast<size_t>(sinkFactor));
            }
        } catch (const std::bad_alloc&) {
            image = {};
            filtered = {};
            return false;
        }
        // The frame read last and the one being read: the calling thread
        // hands a frame over before it reads the next.
        slots = std::vector<Slot>(threadCount == 0 ? 0 : 2);
        return true;
    }
    encoder.Allocate(width, height);
    if (threadCount == 0) {
        try {
            image.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            image = {};
            return false;
        }
        return true;
    }
    StopWorkers();
    workerEncoders.clear();
    for (int i = 0; i < threadCount; ++i) {
        workerEncoders.push_back(std::make_unique<JpegEncoder>());
        // Logged by the encoder; its frames then fail and are reported once.
        workerEncoders.back()->Allocate(width, height);
    }
    // One buffer being read back, one waiting for a worker, one per worker.
    slots = std::vector<Slot>(static_cast<size_t>(threadCount) + 2);
    StartWorkers();
    return true;
}

void VideoCapture::SetSink(FrameSink* newSink, int factor) {
    sink = newSink;
    sinkFactor = std::max(factor, 1);
}

void VideoCapture::HandToSink(const uint8_t* bgraBottomUp, uint32_t frame) {
    const uint8_t* pixels = bgraBottomUp;
    if (sinkFactor > 1) {
        DownsampleBox(bgraBottomUp, width / sinkFactor, height / sinkFactor, sinkFactor, filtered);
        pixels = filtered.data();
    }
    if (!sink->Write(pixels, frame)) {
        stopped = true;
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++framesWritten;
}

void VideoCapture::SetFolder(const std::string& newFolder) {
    folder = newFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
}

std::string VideoCapture::PathOf(uint32_t frame) const {
    return folder + VideoFrameFileName(frame);
}

std::string VideoCapture::FolderName() const {
    if (!folder.empty()) {
        return folder.substr(0, folder.size() - 1);
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("the working folder") : System::Utf8FromPath(current);
}

uint32_t VideoCapture::FramesWritten() {
    std::lock_guard<std::mutex> lock(mutex);
    return framesWritten;
}

void VideoCapture::ReportFailure(uint32_t frame, const std::string& path, const std::string& reason) {
    if (stopped) {
        return;
    }
    stopped = true;
    if (sink) {
        LOG_ERROR("Frame %u cannot be read back: the rendering stops", frame);
        return;
    }
    LOG_ERROR("Cannot write video frame %s: %s; the capture stops, so no later frame is written",
              path.c_str(), reason.c_str());
}

bool VideoCapture::Begin() {
    // Frames are renamed into place: nothing that already holds a frame's
    // name, or a link planted there, is ever opened for writing.
    std::string reason;
    const std::string manifest = folder + CaptureManifestName;
    if (System::FolderTakesFile(PathOf(0), reason) && !System::RemoveFile(manifest) && errno != ENOENT) {
        reason = std::string("the manifest of an earlier capture cannot be removed: ") + std::strerror(errno);
    }
    if (!reason.empty()) {
        LOG_ERROR("Cannot write video frames into %s (%s): %s; nothing is captured", FolderName().c_str(),
                  VideoFrameFileName(0).c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool VideoCapture::WriteManifest(bool complete) {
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

void VideoCapture::WarnAboutLaterFrames() {
    const uint32_t written = FramesWritten();
    std::error_code error;
    std::filesystem::directory_iterator it(
        folder.empty() ? std::filesystem::path(".") : System::PathFromUtf8(folder), error);
    size_t count = 0;
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        uint32_t frame = 0;
        std::error_code typeError;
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
    LOG_WARNING(
        "%zu videodump file%s of an earlier capture lie%s past this capture's last frame in %s (%s%s%s): "
        "left out of this film by tools/encode-video.sh, not deleted",
        count, count == 1 ? "" : "s", count == 1 ? "s" : "", FolderName().c_str(), firstName.c_str(),
        count == 1 ? "" : " to ", count == 1 ? "" : lastName.c_str());
}

bool VideoCapture::WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error) {
    return encoder.Encode(bgraBottomUp, error) &&
           System::ReplaceFile(path, encoder.Data(), encoder.Size(), error);
}

void VideoCapture::CaptureFrame(const RenderTargets& renderTargets, uint32_t frame) {
    CaptureTexture(renderTargets.OutputColor().get(), frame);
}

void VideoCapture::CaptureTexture(const Texture* output, uint32_t frame) {
    lastStepTimes = StepTimes();
    if (Stopped()) {
        return;
    }
    // With a sink the buffer is only reserved until the first frame.
    const bool ready = threadCount == 0 ? image.capacity() != 0 : !slots.empty();
    if (!output || !ready) {
        ReportFailure(frame, PathOf(frame), "there is no video output image");
        return;
    }
    if (output->width != width || output->height != height) {
        ReportFailure(frame, PathOf(frame), "the output image is not the capture size");
        return;
    }
    if (threadCount == 0) {
        CaptureNow(*output, frame);
    } else {
        CapturePipelined(*output, frame);
    }
}

void VideoCapture::CaptureNow(const Texture& output, uint32_t frame) {
    const std::string path = PathOf(frame);
    Clock::time_point start = Clock::now();
    if (sink) {
        image.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    if (!TheDevice->ReadTextureBGRA(output, image.data(), image.size())) {
        ReportFailure(frame, path, "the output image cannot be read");
        return;
    }
    lastStepTimes.readBack = SecondsSince(start);
    if (sink) {
        HandToSink(image.data(), frame);
        return;
    }
    start = Clock::now();
    std::string error;
    if (!encoder.Encode(image.data(), error)) {
        ReportFailure(frame, path, error);
        return;
    }
    lastStepTimes.encode = SecondsSince(start);
    if (!writeFiles) {
        return;
    }
    start = Clock::now();
    if (System::ReplaceFile(path, encoder.Data(), encoder.Size(), error)) {
        ++framesWritten;
    } else {
        ReportFailure(frame, path, error);
    }
    lastStepTimes.write = SecondsSince(start);
}

void VideoCapture::CapturePipelined(const Texture& output, uint32_t frame) {
    const Clock::time_point start = Clock::now();
    CollectFinished();
    // The previous frame's read has had a whole frame to land.
    QueuePendingRead();
    if (Stopped()) {
        return;
    }

    auto freeSlot = [this] {
        return std::find_if(slots.begin(), slots.end(), [](const Slot& slot) { return !slot.busy; });
    };
    auto slot = freeSlot();
    while (slot == slots.end()) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !released.empty(); });
        }
        CollectFinished();
        slot = freeSlot();
    }
    if (Stopped()) {
        return;
    }

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!slot->pixels) {
        slot->pixels = std::make_unique<PixelPackBuffer>(bytes);
    }
    if (!slot->pixels->ReadTexture(output)) {
        ReportFailure(frame, PathOf(frame), "the output image cannot be read");
        return;
    }
    slot->busy = true;
    slot->path = PathOf(frame);
    slot->frame = frame;
    slot->write = writeFiles;
    pendingRead = static_cast<int>(slot - slots.begin());
    lastStepTimes.readBack = SecondsSince(start);
}

void VideoCapture::QueuePendingRead() {
    if (pendingRead < 0) {
        return;
    }
    Slot& slot = slots[static_cast<size_t>(pendingRead)];
    pendingRead = -1;
    slot.mapped = slot.pixels->Map();
    if (!slot.mapped) {
        ReportFailure(slot.frame, slot.path, "the output image cannot be read");
        slot.busy = false;
        return;
    }
    if (sink) {
        HandToSink(slot.mapped, slot.frame);
        slot.pixels->Unmap();
        slot.mapped = nullptr;
        slot.busy = false;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        slot.sequence = nextSequence++;
        queue.push_back(static_cast<int>(&slot - slots.data()));
    }
    changed.notify_all();
}

void VideoCapture::CollectFinished() {
    std::vector<int> done;
    std::string path;
    std::string reason;
    uint32_t frame = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.swap(released);
        path.swap(failedPath);
        reason.swap(failedReason);
        frame = failedFrame;
    }
    for (int index : done) {
        Slot& slot = slots[static_cast<size_t>(index)];
        slot.pixels->Unmap();
        slot.mapped = nullptr;
        slot.busy = false;
    }
    if (!path.empty()) {
        ReportFailure(frame, path, reason);
    }
}

void VideoCapture::Finish() {
    if (slots.empty()) {
        return;
    }
    QueuePendingRead();
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return nextToWrite == nextSequence; });
    }
    CollectFinished();
    for (Slot& slot : slots) {
        slot.pixels.reset();
    }
}

void VideoCapture::StartWorkers() {
    stopping = false;
    for (const std::unique_ptr<JpegEncoder>& workerEncoder : workerEncoders) {
        workers.emplace_back([this, &encoder = *workerEncoder] { WorkerLoop(encoder); });
    }
}

void VideoCapture::StopWorkers() {
    if (workers.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    workers.clear();
    // Mapped buffers left by a capture that was never finished are freed
    // with their buffers; nothing is read from them any more.
    released.clear();
    queue.clear();
}

void VideoCapture::WorkerLoop(JpegEncoder& ownEncoder) {
    for (;;) {
        int index;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            // Queued frames are still written when the capture is stopped.
            if (queue.empty()) {
                return;
            }
            index = queue.front();
            queue.pop_front();
        }
        // Only this worker touches a queued slot until it is released.
        const Slot& slot = slots[static_cast<size_t>(index)];
        const uint64_t sequence = slot.sequence;
        const std::string path = slot.path;
        const uint32_t frame = slot.frame;
        const bool write = slot.write;
        std::string error;
        bool ok = ownEncoder.Encode(slot.mapped, error);
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The pixels are no longer needed: the buffer can take a new frame.
            released.push_back(index);
            changed.notify_all();
            // Files are written in capture order, so whatever the run's end,
            // the frames on disk are the first ones, each whole.
            changed.wait(lock, [this, sequence] { return nextToWrite == sequence; });
        }
        // After a failed frame no later one is written, so the files on
        // disk stay the first frames, without a gap.
        const bool skip = workerFailed.load();
        if (ok && write && !skip) {
            ok = System::ReplaceFile(path, ownEncoder.Data(), ownEncoder.Size(), error);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!skip && !ok) {
                failedPath = path;
                failedFrame = frame;
                failedReason = error;
                workerFailed = true;
            } else if (!skip && write) {
                ++framesWritten;
            }
            ++nextToWrite;
        }
        changed.notify_all();
    }
}
