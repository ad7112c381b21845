#include "app/VideoCapture.h"

#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "render/RenderTargets.h"
#include "system/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <turbojpeg.h>

std::string VideoFrameFileName(uint32_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "videodump-%08u.jpeg", frame);
    return name;
}

namespace {
// Full-resolution colour: the frames are encoded again into a video, so keep
// every detail the first encoding can.
constexpr int Subsampling = TJSAMP_444;
} // namespace

VideoCapture::VideoCapture() = default;

VideoCapture::~VideoCapture() {
    if (jpeg) {
        tjFree(jpeg);
    }
    if (encoder) {
        tjDestroy(encoder);
    }
}

void VideoCapture::Allocate(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        return;
    }
    width = newWidth;
    height = newHeight;
    image.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (!encoder) {
        encoder = tjInitCompress();
        if (!encoder) {
            LOG_ERROR("No JPEG encoder: video frames are rendered but not written (%s)",
                      tjGetErrorStr2(nullptr));
            return;
        }
    }
    if (jpeg) {
        tjFree(jpeg);
    }
    jpegCapacity = tjBufSize(width, height, Subsampling);
    jpeg = tjAlloc(static_cast<int>(jpegCapacity));
    if (!jpeg) {
        LOG_ERROR("No memory for a %d x %d JPEG: video frames are not written", width, height);
        jpegCapacity = 0;
    }
}

void VideoCapture::ReportFailure(const std::string& path, const std::string& reason) {
    if (failureReported) {
        return;
    }
    failureReported = true;
    LOG_ERROR("Cannot write video frame %s: %s (further failures are not reported)", path.c_str(),
              reason.c_str());
}

bool VideoCapture::WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error) {
    if (!encoder || !jpeg) {
        error = "no JPEG encoder";
        return false;
    }
    unsigned long size = jpegCapacity;
    // The buffer was sized for the worst case; NOREALLOC keeps it ours.
    if (tjCompress2(encoder, bgraBottomUp, width, width * 4, height, TJPF_BGRA, &jpeg, &size, Subsampling,
                    Quality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0) {
        error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder);
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool written = std::fwrite(jpeg, 1, size, file) == size;
    int writeErrno = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (!written) {
        error = writeErrno != 0 ? std::strerror(writeErrno) : "short write";
        // A truncated frame would pass for a good one in the encoded video.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

void VideoCapture::CaptureFrame(const RenderTargets& renderTargets, uint32_t frame) {
    const std::string path = VideoFrameFileName(frame);
    const std::shared_ptr<Texture>& output = renderTargets.outputColor;
    if (!output || image.empty()) {
        ReportFailure(path, "there is no video output image");
        return;
    }
    if (output->width != width || output->height != height) {
        ReportFailure(path, "the output image is not the capture size");
        return;
    }
    if (!TheDevice->ReadTextureBGRA(*output, image.data(), image.size())) {
        ReportFailure(path, "the output image cannot be read");
        return;
    }
    std::string error;
    if (!WriteJpeg(image.data(), path, error)) {
        ReportFailure(path, error);
    }
}
