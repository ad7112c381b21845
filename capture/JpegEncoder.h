#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One TurboJPEG compressor with its output buffer, sized once for frames of
// one size. A TurboJPEG handle is not shared between threads: each thread
// that encodes owns an encoder of its own.
class JpegEncoder {
public:
    // Full-resolution colour at quality 99: the frames are encoded again into
    // a video, so they keep every detail the first encoding can.
    static constexpr int Quality = 99;

    JpegEncoder() = default;
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Makes the compressor (once) and an output buffer for the worst case of
    // width x height. False, logged, when either cannot be made.
    bool Allocate(int width, int height);
    bool IsReady() const { return encoder && jpeg; }
    // 1 to 100 (clamped); Quality unless set.
    void SetQuality(int value) { quality = value < 1 ? 1 : value > 100 ? 100 : value; }

    // Compresses width x height BGRA pixels stored bottom row first. False,
    // with the reason in error, when it fails.
    bool Encode(const uint8_t* bgraBottomUp, std::string& error);
    // The last Encode's file contents.
    const uint8_t* Data() const { return jpeg; }
    size_t Size() const { return size; }

private:
    int width = 0;
    int height = 0;
    int quality = Quality;
    void* encoder = nullptr; // TurboJPEG compressor handle
    unsigned char* jpeg = nullptr;
    unsigned long capacity = 0;
    unsigned long size = 0;
};
