/*
 * Both functions walk the text one UTF-8 sequence at a time with SequenceLength, which returns the
 * length of a well-formed sequence or 0. ValidUtf8 keeps every well-formed sequence and turns each
 * bad byte into U+FFFD. TerminalText keeps printable sequences and writes controls and bad bytes
 * as \xNN text. Each bad byte advances the walk by one, so the bytes after it are checked again on
 * their own.
 */
#include "programs/check/ReportText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there does not start one.
size_t SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) {
        return static_cast<uint8_t>(text[at + k]);
    };
    // Callers only pass at < text.size(), so at least one byte is left.
    const size_t left = text.size() - at;
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    // C0, C1 and F5 to FF never start a sequence; E0 80 80 fails because E0 needs a second byte of
    // at least A0, and ED A0 80, a surrogate, because ED caps it at 9F.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before byte(1) is read, so a sequence cut at the end returns 0 without
    // reading past the text.
    if (left < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void AppendEscaped(std::string& out, uint8_t byte) {
    char escape[8];
    // "\xNN" is four characters plus the terminator, within the eight bytes.
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
    out += escape;
}

} // namespace

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        // A cut "E2 82" at the end becomes two U+FFFD: E2 lacks its third byte, then 82 starts
        // nothing.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        const uint8_t lead = static_cast<uint8_t>(text[at]);
        // U+0080 to U+009F are C2 80 to C2 9F.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<uint8_t>(text[at + 1]) <= 0x9F;
        if (length == 0) {
            AppendEscaped(out, lead);
            ++at;
        } else if (c1) {
            AppendEscaped(out, lead);
            AppendEscaped(out, static_cast<uint8_t>(text[at + 1]));
            at += 2;
        } else if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            AppendEscaped(out, lead);
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}
