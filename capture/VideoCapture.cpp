#include "capture/VideoCapture.h"

#include "capture/Downsample.h"
#include "capture/FrameSink.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/PixelPackBuffer.h"
#include "gfx/Texture.h"
#include "render/RenderTargets.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

VideoCapture::VideoCapture(FrameSink& sink, ReadBack way, int factor)
    : sink(sink), way(way), factor(std::max(factor, 1)) {}

VideoCapture::~VideoCapture() {
    bool held = std::any_of(slots.begin(), slots.end(), [](const Slot& slot) { return slot.busy; });
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = held || imageHeld || filteredHeld;
    }
    // The sink may still read pixels of the buffers freed with the capture.
    if (held) {
        sink.Drain();
    }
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
    image = {};
    filtered = {};
    try {
        // Pipelined, the reservation only keeps the address space for the
        // first pixel-pack buffer, which the driver makes at the first frame:
        // a size this process cannot hold is refused here, before anything
        // is drawn, in both ways.
        image.reserve(bytes);
        if (factor > 1) {
            filtered.reserve(bytes / static_cast<size_t>(factor) / static_cast<size_t>(factor));
        }
    } catch (const std::bad_alloc&) {
        image = {};
        filtered = {};
        return false;
    }
    // One buffer being read back, one being handed over, one for each frame
    // the sink may hold meanwhile.
    slots = std::vector<Slot>(way == ReadBack::AtOnce ? 0 : static_cast<size_t>(sink.FramesKept()) + 2);
    return true;
}

bool VideoCapture::Stopped() const {
    return stopped || sink.Failed();
}

uint32_t VideoCapture::FramesWritten() const {
    return sink.FramesWritten();
}

void VideoCapture::ReportUnread(uint32_t frame, const char* reason) {
    if (stopped) {
        return;
    }
    stopped = true;
    sink.ReportUnread(frame, reason);
}

void VideoCapture::CaptureFrame(const RenderTargets& renderTargets, uint32_t frame) {
    CaptureTexture(renderTargets.OutputColor().get(), frame);
}

void VideoCapture::CaptureTexture(const Texture* output, uint32_t frame) {
    lastReadBackSeconds = 0.0;
    if (Stopped()) {
        return;
    }
    // The buffers are only reserved until the first frame.
    const bool ready = way == ReadBack::AtOnce ? image.capacity() != 0 : !slots.empty();
    if (!output || !ready) {
        ReportUnread(frame, "there is no video output image");
        return;
    }
    if (output->width != width || output->height != height) {
        ReportUnread(frame, "the output image is not the capture size");
        return;
    }
    if (way == ReadBack::AtOnce) {
        CaptureNow(*output, frame);
    } else {
        CapturePipelined(*output, frame);
    }
}

std::function<void()> VideoCapture::ReleaserOf(bool& held) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    return [this, &held] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        changed.notify_all();
    };
}

void VideoCapture::WaitUntilReleased(const bool& held) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&held] { return !held; });
}

void VideoCapture::HandOver(const uint8_t* pixels, uint32_t frame, std::function<void()> release) {
    if (Stopped()) {
        release();
        return;
    }
    if (factor > 1) {
        WaitUntilReleased(filteredHeld);
        DownsampleBox(pixels, width / factor, height / factor, factor, filtered);
        release();
        pixels = filtered.data();
        release = ReleaserOf(filteredHeld);
    }
    if (!sink.Take(CapturedFrame(pixels, frame, std::move(release)))) {
        stopped = true;
    }
}

void VideoCapture::CaptureNow(const Texture& output, uint32_t frame) {
    const Clock::time_point start = Clock::now();
    // A sink may still hold the last frame's pixels.
    WaitUntilReleased(imageHeld);
    image.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!TheDevice->ReadTextureBGRA(output, image.data(), image.size())) {
        ReportUnread(frame, "the output image cannot be read");
        return;
    }
    lastReadBackSeconds = SecondsSince(start);
    HandOver(image.data(), frame, ReleaserOf(imageHeld));
}

void VideoCapture::CapturePipelined(const Texture& output, uint32_t frame) {
    const Clock::time_point start = Clock::now();
    CollectReleased();
    // The previous frame's read has had a whole frame to land.
    HandPendingRead();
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
        CollectReleased();
        slot = freeSlot();
    }
    if (Stopped()) {
        return;
    }

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!slot->pixels) {
        // The address space kept since Allocate goes to the buffer.
        image = {};
        slot->pixels = std::make_unique<PixelPackBuffer>(bytes);
    }
    if (!slot->pixels->ReadTexture(output)) {
        ReportUnread(frame, "the output image cannot be read");
        return;
    }
    slot->busy = true;
    slot->frame = frame;
    pendingRead = static_cast<int>(slot - slots.begin());
    lastReadBackSeconds = SecondsSince(start);
}

void VideoCapture::HandPendingRead() {
    if (pendingRead < 0) {
        return;
    }
    const int index = pendingRead;
    Slot& slot = slots[static_cast<size_t>(index)];
    pendingRead = -1;
    // A frame after a failure is never handed over, so it is not read either.
    const uint8_t* mapped = Stopped() ? nullptr : slot.pixels->Map();
    if (!mapped) {
        if (!Stopped()) {
            ReportUnread(slot.frame, "the output image cannot be read");
        }
        slot.busy = false;
        return;
    }
    HandOver(mapped, slot.frame, [this, index] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released.push_back(index);
        }
        changed.notify_all();
    });
}

void VideoCapture::CollectReleased() {
    std::vector<int> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.swap(released);
    }
    for (int index : done) {
        Slot& slot = slots[static_cast<size_t>(index)];
        slot.pixels->Unmap();
        slot.busy = false;
    }
}

void VideoCapture::Finish() {
    HandPendingRead();
    sink.Drain();
    CollectReleased();
    for (Slot& slot : slots) {
        // Every frame handed over is written or failed by now, so given back.
        if (!slot.busy) {
            slot.pixels.reset();
        }
    }
}
