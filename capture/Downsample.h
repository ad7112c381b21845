#pragma once

#include <cstdint>
#include <vector>

// Filters an image rendered at factor times the output size down to it: each
// output pixel is the mean of its factor x factor block, per channel,
// rounded to nearest (a box filter). Pixels are 4 bytes; rows keep their
// order (bottom-up stays bottom-up). source holds (width x factor) x (height
// x factor) pixels; target is resized to width x height. A factor of 1 copies.
void DownsampleBox(const std::vector<uint8_t>& source, int width, int height, int factor,
                   std::vector<uint8_t>& target);
// The same for pixels that are not held in a vector (a mapped read-back).
void DownsampleBox(const uint8_t* source, int width, int height, int factor, std::vector<uint8_t>& target);
