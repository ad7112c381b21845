#pragma once

#include <optional>
#include <string>

// What a frame output's name makes: a film, or numbered images (the name holds one "%d" or
// "%0Nd", N from 1 to 9, and no other "%").
enum class OutputKind { Film, PngImages, JpegImages };

// The output's kind from its name: ".mp4" and ".mkv" make a film; a name with
// the frame number's place and ending in ".png", ".jpg" or ".jpeg" makes
// numbered images (endings in any case). Empty for any other name.
std::optional<OutputKind> OutputKindOf(const std::string& out);

// The name of frame's image: the "%d" or "%0Nd" of pattern replaced by the
// frame number (zero-padded to N digits). Only for a name OutputKindOf
// accepts as images.
std::string ImageFileName(const std::string& pattern, unsigned frame);
