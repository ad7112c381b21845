/*
 * Sorts an output name into a film or a numbered image sequence, and fills frame numbers into
 * image names. FindNumberPlace accepts exactly one "%d" or "%0Nd" with N from 1 to 9. OutputKindOf
 * uses it to decide whether a name with "%" is usable, and ImageFileName uses it to substitute the
 * number.
 */
#include "capture/FrameOutput.h"

#include <cctype>
#include <cstring>

namespace {

// Only the text is lowered, so ending must be given in lowercase.
bool EndsWithNoCase(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i]) {
            return false;
        }
    }
    return true;
}

// Where the frame number goes in an image name: the "%" and the directive's
// length, and the digits it is padded to (0: none). Empty when the name has
// no such place, another "%", or two places.
struct NumberPlace {
    size_t at = 0;
    size_t length = 0;
    int digits = 0;
};

// For example, "shot_%04d.png" gives at 5, length 4 and digits 4. "%010d" and "%%d" give nothing,
// since only one nonzero digit may follow the 0.
std::optional<NumberPlace> FindNumberPlace(const std::string& name) {
    std::optional<NumberPlace> place;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        if (place) {
            return std::nullopt;
        }
        NumberPlace found;
        found.at = i;
        if (i + 1 < name.size() && name[i + 1] == 'd') {
            found.length = 2;
        } else if (i + 3 < name.size() && name[i + 1] == '0' && name[i + 2] >= '1' && name[i + 2] <= '9' &&
                   name[i + 3] == 'd') {
            found.length = 4;
            found.digits = name[i + 2] - '0';
        } else {
            return std::nullopt;
        }
        place = found;
        // Skips the rest of the directive so its characters are not checked again.
        i += found.length - 1;
    }
    return place;
}

} // namespace

std::optional<OutputKind> OutputKindOf(const std::string& out) {
    const bool numbered = FindNumberPlace(out).has_value();
    // A name without "%" can only be a film, chosen by extension; a film name with "%" is turned
    // away.
    if (out.find('%') == std::string::npos) {
        if (EndsWithNoCase(out, ".mp4") || EndsWithNoCase(out, ".mkv")) {
            return OutputKind::Film;
        }
        return std::nullopt;
    }
    if (!numbered) {
        return std::nullopt;
    }
    if (EndsWithNoCase(out, ".png")) {
        return OutputKind::PngImages;
    }
    if (EndsWithNoCase(out, ".jpg") || EndsWithNoCase(out, ".jpeg")) {
        return OutputKind::JpegImages;
    }
    return std::nullopt;
}

std::string ImageFileName(const std::string& pattern, unsigned frame) {
    std::optional<NumberPlace> place = FindNumberPlace(pattern);
    if (!place) {
        return pattern;
    }
    std::string number = std::to_string(frame);
    // Padding only widens: "f%04d.png" with 7 gives "f0007.png", while 12345 stays "12345".
    if (number.size() < static_cast<size_t>(place->digits)) {
        number.insert(0, static_cast<size_t>(place->digits) - number.size(), '0');
    }
    return pattern.substr(0, place->at) + number + pattern.substr(place->at + place->length);
}
