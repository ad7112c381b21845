#pragma once

#include <cstdint>
#include <functional>

// A frame read back and handed to a FrameSink: width x height BGRA pixels,
// bottom row first, in a buffer of the read-back that is the holder's until
// the frame is released. Moving the frame hands the buffer on; releasing it
// (Release, or destroying the frame) gives the buffer back, from any thread,
// so that a sink may keep a frame to encode it on a worker.
class CapturedFrame {
public:
    CapturedFrame() = default;
    // release: called once, when the holder no longer reads pixels.
    CapturedFrame(const uint8_t* pixels, uint32_t number, std::function<void()> release);
    ~CapturedFrame();
    CapturedFrame(CapturedFrame&& other) noexcept;
    CapturedFrame& operator=(CapturedFrame&& other) noexcept;
    CapturedFrame(const CapturedFrame&) = delete;
    CapturedFrame& operator=(const CapturedFrame&) = delete;

    // Null once released.
    const uint8_t* Pixels() const { return pixels; }
    // The frame's number, counted in the whole production.
    uint32_t Number() const { return number; }
    // The pixels are no longer read: the read-back may take another frame
    // into their buffer. Harmless when released already.
    void Release();

private:
    const uint8_t* pixels = nullptr;
    uint32_t number = 0;
    std::function<void()> release;
};
