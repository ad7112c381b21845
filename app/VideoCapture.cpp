/*
 * Writes each captured frame's output texture as a numbered JPEG file, either on the calling
 * thread (zero worker threads) or pipelined over worker threads. In the pipelined mode a frame is
 * read into a free slot's pixel buffer, mapped on the next capture and queued with a sequence
 * number. A worker encodes straight from the mapped memory, hands the slot back through
 * `released`, then waits for its turn to write. The calling thread unmaps released slots in
 * CollectFinished, and one mutex with the `changed` condition guards the queue, `released`,
 * `nextToWrite` and the failure fields. Allocate comes before any capture, and Finish drains all
 * queued frames.
 */
#include "app/VideoCapture.h"

#include "gfx/OpenGLAPI.h"
#include "gfx/PixelPackBuffer.h"
#include "gfx/Texture.h"
#include "render/RenderTargets.h"
#include "system/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// %08u pads to eight digits, so frame 42 gives "videodump-00000042.jpeg"; the longest name, with
// ten digits, is 25 characters and fits the 32-byte array.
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

} // namespace

// The count is clamped to 0..MaxThreads; 0 selects the synchronous path in CaptureTexture.
VideoCapture::VideoCapture(int threads) : threadCount(std::clamp(threads, 0, MaxThreads)) {}

VideoCapture::~VideoCapture() {
    StopWorkers();
}

// Only a single digit up to MaxThreads is accepted: "3" gives 3, while "12" or "x" log a warning
// and give DefaultThreads.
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

// Non-positive sizes leave the previous buffers untouched.
void VideoCapture::Allocate(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        return;
    }
    // Frames of the old size may still be on their way.
    Finish();
    width = newWidth;
    height = newHeight;
    encoder.Allocate(width, height);
    if (threadCount == 0) {
        image.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        return;
    }
    // Workers are stopped before their encoders are cleared, because each worker thread holds a
    // reference to its own encoder.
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
}

// The trailing slash lets PathOf simply concatenate; an empty folder leaves bare file names, which
// resolve in the working folder.
void VideoCapture::SetFolder(const std::string& newFolder) {
    folder = newFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
}

std::string VideoCapture::PathOf(uint32_t frame) const {
    return folder + VideoFrameFileName(frame);
}

// Only the first failure of the run is logged; later frames still try and fail silently.
void VideoCapture::ReportFailure(const std::string& path, const std::string& reason) {
    if (failureReported) {
        return;
    }
    failureReported = true;
    LOG_ERROR("Cannot write video frame %s: %s (further failures are not reported)", path.c_str(),
              reason.c_str());
}

// Uses the calling thread's encoder and writes the file only when encoding succeeded.
bool VideoCapture::WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error) {
    return encoder.Encode(bgraBottomUp, error) && WriteWholeFile(path, encoder.Data(), encoder.Size(), error);
}

void VideoCapture::CaptureFrame(const RenderTargets& renderTargets, uint32_t frame) {
    CaptureTexture(renderTargets.outputColor.get(), frame);
}

void VideoCapture::CaptureTexture(const Texture* output, uint32_t frame) {
    // Reset each frame, so a step skipped this frame does not keep the previous frame's time.
    lastStepTimes = StepTimes();
    const bool ready = threadCount == 0 ? !image.empty() : !slots.empty();
    if (!output || !ready) {
        ReportFailure(PathOf(frame), "there is no video output image");
        return;
    }
    if (output->width != width || output->height != height) {
        ReportFailure(PathOf(frame), "the output image is not the capture size");
        return;
    }
    if (threadCount == 0) {
        CaptureNow(*output, frame);
    } else {
        CapturePipelined(*output, frame);
    }
}

// Each step is timed separately. With writeFiles off the frame is still read and encoded, which
// times the work without disk output.
void VideoCapture::CaptureNow(const Texture& output, uint32_t frame) {
    const std::string path = PathOf(frame);
    Clock::time_point start = Clock::now();
    if (!TheDevice->ReadTextureBGRA(output, image.data(), image.size())) {
        ReportFailure(path, "the output image cannot be read");
        return;
    }
    lastStepTimes.readBack = SecondsSince(start);
    start = Clock::now();
    std::string error;
    if (!encoder.Encode(image.data(), error)) {
        ReportFailure(path, error);
        return;
    }
    lastStepTimes.encode = SecondsSince(start);
    if (!writeFiles) {
        return;
    }
    start = Clock::now();
    if (!WriteWholeFile(path, encoder.Data(), encoder.Size(), error)) {
        ReportFailure(path, error);
    }
    lastStepTimes.write = SecondsSince(start);
}

// The read of this frame is only mapped on the next capture or in Finish, so the calling thread
// does not wait for it now. When every slot is busy it blocks until a worker releases one.
void VideoCapture::CapturePipelined(const Texture& output, uint32_t frame) {
    const Clock::time_point start = Clock::now();
    CollectFinished();
    // The previous frame's read has had a whole frame to land.
    QueuePendingRead();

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

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Buffers are made on a slot's first use, and again after Finish has dropped them.
    if (!slot->pixels) {
        slot->pixels = std::make_unique<PixelPackBuffer>(bytes);
    }
    // On a failed read the slot stays not busy and is reused by the next frame.
    if (!slot->pixels->ReadTexture(output)) {
        ReportFailure(PathOf(frame), "the output image cannot be read");
        return;
    }
    slot->busy = true;
    slot->path = PathOf(frame);
    slot->write = writeFiles;
    pendingRead = static_cast<int>(slot - slots.begin());
    lastStepTimes.readBack = SecondsSince(start);
}

// A slot whose mapping fails is freed without a sequence number, so the write order that workers
// wait on has no gap.
void VideoCapture::QueuePendingRead() {
    if (pendingRead < 0) {
        return;
    }
    Slot& slot = slots[static_cast<size_t>(pendingRead)];
    pendingRead = -1;
    slot.mapped = slot.pixels->Map();
    if (!slot.mapped) {
        ReportFailure(slot.path, "the output image cannot be read");
        slot.busy = false;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Sequence numbers are taken under the same lock as the queue push, so queue order and
        // write order match.
        slot.sequence = nextSequence++;
        queue.push_back(static_cast<int>(&slot - slots.data()));
    }
    changed.notify_all();
}

// The shared lists are swapped out under the lock, so unmapping happens outside it on the calling
// thread.
void VideoCapture::CollectFinished() {
    std::vector<int> done;
    std::string path;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.swap(released);
        path.swap(failedPath);
        reason.swap(failedReason);
    }
    for (int index : done) {
        Slot& slot = slots[static_cast<size_t>(index)];
        slot.pixels->Unmap();
        slot.mapped = nullptr;
        slot.busy = false;
    }
    if (!path.empty()) {
        ReportFailure(path, reason);
    }
}

// Waits until every queued sequence has been written. It then drops the pixel buffers but keeps
// the slots and the workers running.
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
        // The lambda refers to an encoder owned by workerEncoders, which must outlive the thread;
        // StopWorkers joins before the encoders are cleared.
        workers.emplace_back([this, &encoder = *workerEncoder] { WorkerLoop(encoder); });
    }
}

// Workers finish every queued frame before they exit, so joining here can wait on encoding and
// writing.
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
        // The slot's fields are copied before the slot is released, since the calling thread may
        // then reuse it for a new frame.
        const uint64_t sequence = slot.sequence;
        const std::string path = slot.path;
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
        if (ok && write) {
            ok = WriteWholeFile(path, ownEncoder.Data(), ownEncoder.Size(), error);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the first worker failure is kept until CollectFinished takes it.
            if (!ok && failedPath.empty()) {
                failedPath = path;
                failedReason = error;
            }
            // Advancing the counter under the lock, then notifying, wakes the worker holding the
            // next sequence and any waiting Finish.
            ++nextToWrite;
        }
        changed.notify_all();
    }
}
