#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RenderTargets;

// "videodump-%08d.jpeg" for a frame number.
std::string VideoFrameFileName(uint32_t frame);

// Writes each finished video frame to a numbered JPEG file in the working
// folder: the output texture is read back into one buffer and compressed
// from it bottom-up, so no flipped copy is made. Every buffer is made once.
class VideoCapture {
public:
    static constexpr int Quality = 99;

    VideoCapture();
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // Makes the read-back buffer (zero-filled) and the JPEG buffer for frames
    // of this size. Without a JPEG encoder (logged) frames are not written.
    void Allocate(int width, int height);
    // Reads the video output of the set back and writes it under the frame's
    // name. A failure to encode or write is logged once for the whole run, and
    // the run goes on.
    void CaptureFrame(const RenderTargets& renderTargets, uint32_t frame);
    // Compresses width x height BGRA pixels stored bottom row first into
    // the file. False, with the reason in error, when it fails.
    bool WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error);

    int Width() const { return width; }
    int Height() const { return height; }

private:
    void ReportFailure(const std::string& path, const std::string& reason);

    int width = 0;
    int height = 0;
    std::vector<uint8_t> image; // width x height x 4, bottom row first
    void* encoder = nullptr;    // TurboJPEG compressor handle
    unsigned char* jpeg = nullptr;
    unsigned long jpegCapacity = 0;
    bool failureReported = false;
};
