#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Image files built in memory for decoder tests.
namespace TestImages {

// A PNG of the given colour type (0 grey, 2 RGB, 3 palette, 4 grey + alpha,
// 6 RGBA) and bit depth; samples holds the rows top first as the PNG stores
// them (16-bit samples as host-order uint16 pairs of bytes). palette holds
// red, green, blue triples and paletteAlpha the tRNS entries, both for type 3.
// Empty when the encoder refuses.
std::string EncodePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                      const std::vector<uint8_t>& samples, const std::vector<uint8_t>& palette = {},
                      const std::vector<uint8_t>& paletteAlpha = {});

// A baseline JPEG (4:4:4, quality 100) of blue, green, red, alpha pixels, top
// row first. Empty when the encoder refuses.
std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& bgra);

// The PNG chunk CRC (ISO 3309) of type + data.
uint32_t PngCrc(const std::string& typeAndData);

// One PNG chunk: length, type, data, CRC.
std::string PngChunk(const std::string& type, const std::string& data);

} // namespace TestImages
