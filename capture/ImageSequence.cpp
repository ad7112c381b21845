/*
 * Writes one PNG or JPEG file per frame into a folder, naming each from the pattern and the frame
 * number. Begin checks the target folder and, for JPEG, makes the encoder's buffer. Each Write
 * then encodes the frame and has System::ReplaceFile put the bytes in place. Finish has nothing
 * left to do.
 */
#include "capture/ImageSequence.h"

#include "capture/PngEncoder.h"
#include "system/Log.h"
#include "system/ReplacingFile.h"
#include "system/Utf16.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

ImageSequence::ImageSequence(const std::string& folder, const std::string& pattern, OutputKind kind,
                             int width, int height, int quality)
    : folder(folder), pattern(pattern), kind(kind), width(width), height(height) {
    // SetQuality clamps to 1..100, so a quality of 0 becomes 1 and 150 becomes 100.
    jpeg.SetQuality(quality);
}

std::string ImageSequence::PathOf(uint32_t frame) const {
    // An absolute pattern replaces folder under std::filesystem's operator/, and a relative one is
    // joined to it.
    return System::Utf8FromPath(System::PathFromUtf8(folder) / ImageFileName(pattern, frame));
}

bool ImageSequence::Begin() {
    // Frame 0's path is checked because the pattern may hold subfolders, and the images then go to
    // their parent folder.
    const fs::path firstFile = System::PathFromUtf8(PathOf(0));
    const fs::path target = firstFile.parent_path();
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        LOG_ERROR("Cannot write images into %s: no such folder; nothing is rendered",
                  System::Utf8FromPath(target).c_str());
        return false;
    }
    std::string reason;
    if (!System::FolderTakesFile(PathOf(0), reason)) {
        LOG_ERROR("Cannot write images into %s: %s; nothing is rendered", System::Utf8FromPath(target).c_str(),
                  reason.c_str());
        return false;
    }
    // Only JPEG needs a buffer made in advance; EncodePng fills png anew for each frame.
    if (kind == OutputKind::JpegImages && !jpeg.Allocate(width, height)) {
        return false;
    }
    return true;
}

bool ImageSequence::Write(const uint8_t* bgraBottomUp, uint32_t frame) {
    const std::string path = PathOf(frame);
    std::string error;
    bool written = false;
    if (kind == OutputKind::PngImages) {
        // The && means no file is touched when encoding fails, and error holds the reason from
        // whichever step failed.
        written = EncodePng(bgraBottomUp, width, height, png, error) &&
                  System::ReplaceFile(path, png.data(), png.size(), error);
    } else {
        written =
            jpeg.Encode(bgraBottomUp, error) && System::ReplaceFile(path, jpeg.Data(), jpeg.Size(), error);
    }
    if (!written) {
        LOG_ERROR("Cannot write frame %u to %s: %s; the rendering stops", frame, path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Each file is already whole once its Write returns, so a run stopped early needs no clean-up.
bool ImageSequence::Finish(bool) {
    return true;
}
