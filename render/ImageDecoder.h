#pragma once

#include "render/RenderLimits.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Image files for textures, decoded without GL. Only PNG (libspng) and JPEG
// (TurboJPEG) are read: both decoders are maintained and fuzzed, and a file is
// recognised by its first bytes, never by its name. Every other format is
// refused by name.

// What one image may cost. The size is checked against the header before any
// pixel is decoded, so a small file declaring a huge image costs nothing.
struct ImageLimits {
    uint32_t maxWidth = RenderLimits::MaxImageWidth;
    uint32_t maxHeight = RenderLimits::MaxImageHeight;
    // Of the decoded pixels, 4 bytes each.
    uint64_t maxBytes = RenderLimits::MaxImageBytes;
};

// Blue, green, red, alpha per pixel; rows of width × 4 bytes without padding,
// the top row of the image first. JPEG pixels have alpha 255.
struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint8_t[]> bgra;
};

// Decodes the bytes of an image file. On any failure (an unknown or refused
// format, a size over the limits, a damaged file, no memory) logs exactly one
// Error, "Cannot load image <name>: <why>", and returns nothing. name serves
// only the message.
std::optional<DecodedImage> DecodeImage(std::string_view bytes, const std::string& name,
                                        const ImageLimits& limits = {});
