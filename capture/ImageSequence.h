#pragma once

#include "capture/FrameOutput.h"
#include "capture/FrameSink.h"
#include "capture/JpegEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

// Numbered images, one file per frame, PNG (lossless) or JPEG at a quality
// of 1 to 100. Each file is written under a temporary name of its own and
// renamed when whole (System::ReplaceFile), so a file of the pattern's name
// is always a whole frame.
class ImageSequence final : public FrameSink {
public:
    // pattern: a name OutputKindOf takes as PngImages or JpegImages; a
    // relative one is taken from folder.
    ImageSequence(const std::string& folder, const std::string& pattern, OutputKind kind, int width,
                  int height, int quality);

    // Checks that the folder of the pattern exists and takes a new file.
    bool Begin() override;
    bool Write(const uint8_t* bgraBottomUp, uint32_t frame) override;
    bool Finish(bool complete) override;

private:
    std::string PathOf(uint32_t frame) const;

    std::string folder;
    std::string pattern;
    OutputKind kind;
    int width;
    int height;
    JpegEncoder jpeg;
    std::vector<uint8_t> png;
};
