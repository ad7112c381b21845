/*
 * Wraps one TurboJPEG compressor and a single output buffer sized for the worst case at one frame
 * size. Allocate makes both, and each Encode fills the same buffer. Data and Size then show the
 * last result.
 */
#include "capture/JpegEncoder.h"

#include "system/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <turbojpeg.h>

namespace {
// The same subsampling sizes the buffer in tjBufSize and drives tjCompress2, so the worst case
// computed fits every encode.
constexpr int Subsampling = TJSAMP_444;
} // namespace

JpegEncoder::~JpegEncoder() {
    if (jpeg) {
        tjFree(jpeg);
    }
    if (encoder) {
        tjDestroy(encoder);
    }
}

bool JpegEncoder::Allocate(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        return false;
    }
    width = newWidth;
    height = newHeight;
    // The compressor is kept across Allocate calls; only the buffer is remade when the size
    // changes.
    if (!encoder) {
        encoder = tjInitCompress();
        if (!encoder) {
            LOG_ERROR("No JPEG encoder: video frames are rendered but not written (%s)",
                      tjGetErrorStr2(nullptr));
            return false;
        }
    }
    if (jpeg) {
        tjFree(jpeg);
    }
    capacity = tjBufSize(width, height, Subsampling);
    jpeg = tjAlloc(static_cast<int>(capacity));
    if (!jpeg) {
        LOG_ERROR("No memory for a %d x %d JPEG: video frames are not written", width, height);
        // With jpeg null and capacity 0, IsReady reports false, so a later Encode fails with a
        // reason.
        capacity = 0;
        return false;
    }
    return true;
}

bool JpegEncoder::Encode(const uint8_t* bgraBottomUp, std::string& error) {
    if (!IsReady()) {
        error = "no JPEG encoder";
        return false;
    }
    // With NOREALLOC, size goes in as the buffer's room and comes out as the file's length, so it
    // is reset before every call.
    size = capacity;
    // The buffer was sized for the worst case; NOREALLOC keeps it ours.
    if (tjCompress2(encoder, bgraBottomUp, width, width * 4, height, TJPF_BGRA, &jpeg, &size, Subsampling,
                    quality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0) {
        error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder);
        // Zero keeps Size from reporting a stale length after a failure.
        size = 0;
        return false;
    }
    return true;
}
