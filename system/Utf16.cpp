/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, and also between UTF-8 and
 * filesystem paths and, on Windows, wide strings. NextCodePoint decodes one UTF-8 sequence into a
 * code point, or into U+FFFD with a step of one byte, and reports how far to advance.
 * Utf16FromUtf8 splits points at or above 0x10000 into surrogate pairs. Utf8FromUtf16 joins each
 * high surrogate with a following low one and re-encodes every point through AppendUtf8.
 */
#include "system/Utf16.h"

#include <cstdint>

namespace System {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The code point starting at utf8[at], and how many bytes it takes; a byte
// that starts no valid sequence counts as one replaced byte, so the next
// sequence is still read.
char32_t NextCodePoint(std::string_view utf8, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(utf8[i]); };
    const uint8_t first = byte(at);
    length = 1;
    if (first < 0x80) {
        return first;
    }
    size_t count = 0;
    char32_t point = 0;
    char32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        count = 1;
        point = first & 0x1F;
        least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        count = 2;
        point = first & 0x0F;
        least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        count = 3;
        point = first & 0x07;
        least = 0x10000;
    } else {
        return Replacement;
    }
    // The lead byte needs count continuation bytes after it. For "\xE2\x82" at 0, the size is 2
    // and count is 2, so 2 <= 2 and the result is one replaced byte; the lone 0x82 that follows is
    // then replaced on its own.
    if (utf8.size() - at <= count) {
        return Replacement;
    }
    for (size_t i = 1; i <= count; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return Replacement;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the least of 0x80), encoded surrogates,
    // and points past U+10FFFF. The length stays 1 here, so each following continuation byte is
    // also replaced singly.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return Replacement;
    }
    length = count + 1;
    return point;
}

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace

std::u16string Utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (a four-byte sequence gives two units), so
    // this reserve is never exceeded.
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 0;
        const char32_t point = NextCodePoint(utf8, at, length);
        at += length;
        if (point >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D, and its low ten
            // bits 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(point));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        char32_t point = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 &&
            utf16[at + 1] <= 0xDFFF) {
            // Reverses the split, so 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra increment skips the low half.
            point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[at + 1] - 0xDC00);
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            point = Replacement;
        }
        AppendUtf8(out, point);
    }
    return out;
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    // Building the path from std::u8string makes std::filesystem read the bytes as UTF-8 rather
    // than in the narrow code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

#ifdef _WIN32
std::wstring WideName(const std::string& utf8) {
    const std::u16string utf16 = Utf16FromUtf8(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Utf8FromWide(std::wstring_view wide) {
    return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}
#endif

} // namespace System
