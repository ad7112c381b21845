/*
 * Box-filters a supersampled image down by summing each factor x factor block per channel; the
 * vector overload only forwards its data pointer.
 */
#include "capture/Downsample.h"

void DownsampleBox(const std::vector<uint8_t>& source, int width, int height, int factor,
                   std::vector<uint8_t>& target) {
    DownsampleBox(source.data(), width, height, factor, target);
}

void DownsampleBox(const uint8_t* source, int width, int height, int factor, std::vector<uint8_t>& target) {
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t k = static_cast<size_t>(factor);
    // Bytes per source row: width x factor pixels of 4 bytes.
    const size_t sourceRow = w * k * 4;
    target.resize(w * h * 4);
    const uint32_t count = static_cast<uint32_t>(k * k);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint32_t sums[4] = {0, 0, 0, 0};
            for (size_t dy = 0; dy < k; ++dy) {
                const uint8_t* row = source + (y * k + dy) * sourceRow + x * k * 4;
                for (size_t dx = 0; dx < k; ++dx) {
                    for (size_t c = 0; c < 4; ++c) {
                        sums[c] += row[dx * 4 + c];
                    }
                }
            }
            uint8_t* pixel = target.data() + (y * w + x) * 4;
            for (size_t c = 0; c < 4; ++c) {
                // Adding half the count rounds to nearest: with factor 2 the count is 4, so a sum
                // of 10 gives 12 / 4 = 3.
                pixel[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
            }
        }
    }
}
