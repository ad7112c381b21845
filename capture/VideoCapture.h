#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class FrameSink;
class PixelPackBuffer;
class RenderTargets;
class Texture;

// Reads every finished frame back and hands it to one FrameSink, whole and in
// the order the frames were captured, first filtered down (DownsampleBox)
// when the captured image is larger than the sink's frames. Both ways give
// the sink the same pixels. Pipelined, a sink that keeps frames (FramesKept,
// to encode them on workers) holds the buffers until it releases them: at
// most FramesKept() + 2 frames are in flight, and when every buffer is busy
// CaptureFrame waits for one. GL calls happen only in the calling thread.
//
// The capture stops at the first frame that cannot be read back or written:
// the film can no longer be whole. The sink logs it, and no later frame
// reaches the sink, so what it wrote is always the first frames.
class VideoCapture {
public:
    // How the frames are read back.
    enum class ReadBack {
        // CaptureFrame reads the output image into one buffer, waiting for
        // the GPU, and hands it to the sink before it returns.
        AtOnce,
        // CaptureFrame starts a read-back into a pixel-pack buffer and
        // returns; the buffer is mapped at the next frame's capture, while
        // the GPU has moved on, and handed to the sink then.
        Pipelined,
    };

    // sink: not owned; it outlives the capture. factor: the captured image is
    // factor times the sink's frames on each axis (lumo-render's
    // supersampling); 1 hands the pixels over as read.
    VideoCapture(FrameSink& sink, ReadBack way, int factor = 1);
    // Waits for the sink to give back the frames it holds; a frame still
    // being read back is dropped, so call Finish first.
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // Reserves the buffers for captured images of this size; their pages
    // cost nothing until a frame lands there (pipelined, the pixel-pack
    // buffers are made at the first frame, and the address space of the
    // first is kept for it until then). False, with nothing logged, when
    // they cannot be had (a limited address space).
    bool Allocate(int width, int height);

    // Captures the video output of the set as frame number frame. A failure
    // to read back or write is logged once by the sink, with the file and
    // the reason (pipelined: at the next CaptureFrame or Finish), and stops
    // the capture: later calls capture nothing. Needs the GL context.
    void CaptureFrame(const RenderTargets& renderTargets, uint32_t frame);
    // The same for any plain texture of the capture size.
    void CaptureTexture(const Texture* output, uint32_t frame);
    // Hands the frame read last to the sink and returns once the sink has
    // written every frame (or failed, logged), then frees the pixel-pack
    // buffers (made again if more frames come). Needs the GL context; call
    // it before the device goes.
    void Finish();

    // A frame could not be captured, so the capture has stopped. A sink with
    // workers shows its failure here as soon as it happens, before it is
    // logged.
    bool Stopped() const;
    // The frames the sink has written so far.
    uint32_t FramesWritten() const;

    int Width() const { return width; }
    int Height() const { return height; }
    ReadBack Way() const { return way; }

    // What the last CaptureFrame did on the calling thread, in seconds: the
    // read-back at once, or pipelined: start the read-back, map the previous
    // frame, wait for a buffer. Not what the sink did with the frame.
    double LastReadBackSeconds() const { return lastReadBackSeconds; }

private:
    // One pixel-pack buffer's way through the pipeline.
    struct Slot {
        std::unique_ptr<PixelPackBuffer> pixels;
        uint32_t frame = 0;
        bool busy = false; // read, mapped or with the sink
    };

    void ReportUnread(uint32_t frame, const char* reason);
    void CaptureNow(const Texture& output, uint32_t frame);
    void CapturePipelined(const Texture& output, uint32_t frame);
    // Hands pixels to the sink, filtered first when asked; release gives
    // their buffer back. Nothing reaches the sink once the capture stopped.
    void HandOver(const uint8_t* pixels, uint32_t frame, std::function<void()> release);
    // Calling thread only: maps the frame read last and hands it over.
    void HandPendingRead();
    // Calling thread only: unmaps the buffers the sink gave back.
    void CollectReleased();
    // Waits until the sink gives back the CPU buffer whose flag this is.
    void WaitUntilReleased(const bool& held);
    std::function<void()> ReleaserOf(bool& held);

    FrameSink& sink;
    ReadBack way;
    int factor = 1;
    int width = 0;
    int height = 0;
    bool stopped = false; // a frame could not be read back, or the sink refused one
    double lastReadBackSeconds = 0.0;

    // At once: the captured image, width x height x 4, bottom row first.
    std::vector<uint8_t> image;
    // The sink's frame, when factor > 1.
    std::vector<uint8_t> filtered;

    // Pipelined. slots and pendingRead belong to the calling thread.
    std::vector<Slot> slots;
    int pendingRead = -1; // the slot read back last, not yet mapped

    // What the sink gives back, from any thread, under mutex.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> released; // slots whose pixels the sink no longer reads
    bool imageHeld = false;
    bool filteredHeld = false;
};
