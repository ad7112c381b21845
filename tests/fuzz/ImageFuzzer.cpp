// The image decoder of "Texture file" nodes (PNG through libspng, JPEG
// through TurboJPEG) on any bytes, without the GL upload. The limits are
// smaller than the player's so that each run stays quick; the checks against
// them are the same.

#include "render/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageLimits limits;
    limits.maxWidth = 2048;
    limits.maxHeight = 2048;
    limits.maxBytes = uint64_t(4) << 20;
    std::optional<DecodedImage> image =
        DecodeImage(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", limits);
    if (image) {
        if (image->width == 0 || image->height == 0 || image->width > limits.maxWidth ||
            image->height > limits.maxHeight ||
            uint64_t(image->width) * image->height * 4 > limits.maxBytes) {
            __builtin_trap();
        }
        // Every pixel was written: reading them all is what the upload does.
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < uint64_t(image->width) * image->height * 4; ++i) {
            sum = sum + image->bgra[i];
        }
    }
    return 0;
}
