#pragma once

#include <string>

// Names in a report come from the production: node and class names, folder
// names, stub keys and parameter names, and the messages that quote them. Any
// byte may be in them, so both reports write them through these.

// text as valid UTF-8 for the JSON report: each byte that does not belong to
// a well-formed UTF-8 sequence (a stray continuation byte, 0xC0, 0xC1, 0xF5 to
// 0xFF, an overlong form, a surrogate, a code point past U+10FFFF, a cut
// sequence) becomes U+FFFD; the JSON writer then escapes control characters
// as \u00XX. Well-formed text is returned unchanged.
std::string ValidUtf8(const std::string& text);

// text as the text report writes it to a terminal: what could move the
// cursor, end the line or start an escape sequence is written as \xNN, one
// per byte (C0 controls, DEL, the C1 controls U+0080 to U+009F), and so is
// every byte that is not well-formed UTF-8. Printable text, also non-ASCII,
// is returned unchanged; a backslash stays a backslash.
std::string TerminalText(const std::string& text);
