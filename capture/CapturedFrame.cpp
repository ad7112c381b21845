/*
 * Keeps a read-back buffer together with the callback that gives it back, and keeps that callback
 * with one frame only. Moves take it and clear the source, and Release clears it before calling
 * it, so it runs at most once.
 */
#include "capture/CapturedFrame.h"

#include <utility>

CapturedFrame::CapturedFrame(const uint8_t* pixels, uint32_t number, std::function<void()> release)
    : pixels(pixels), number(number), release(std::move(release)) {}

CapturedFrame::~CapturedFrame() {
    Release();
}

CapturedFrame::CapturedFrame(CapturedFrame&& other) noexcept
    : pixels(std::exchange(other.pixels, nullptr)), number(other.number), release(std::move(other.release)) {
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly.
    other.release = nullptr;
}

CapturedFrame& CapturedFrame::operator=(CapturedFrame&& other) noexcept {
    if (this != &other) {
        // Gives back this frame's own buffer before taking over the other's.
        Release();
        pixels = std::exchange(other.pixels, nullptr);
        number = other.number;
        release = std::move(other.release);
        other.release = nullptr;
    }
    return *this;
}

void CapturedFrame::Release() {
    pixels = nullptr;
    if (release) {
        // Cleared first: the call may hand the buffer to another frame at once.
        std::function<void()> giveBack = std::move(release);
        release = nullptr;
        giveBack();
    }
}
