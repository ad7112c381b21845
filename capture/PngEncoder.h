#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compresses width x height BGRA pixels stored bottom row first (as the GL
// read-back gives them) into a PNG of 8-bit RGB, top row first, into png.
// Lossless: decoding the file gives back every colour byte. False, with the
// reason in error, when libspng refuses.
bool EncodePng(const uint8_t* bgraBottomUp, int width, int height, std::vector<uint8_t>& png,
               std::string& error);
