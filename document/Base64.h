#pragma once

#include <string>
#include <string_view>

// The standard alphabet (RFC 4648); a character's 6-bit value is its position.
extern const std::string Base64Alphabet;

// The 6-bit value of a character, or -1 when it is not in the alphabet.
int Base64Value(char c);

// Decodes groups of four characters until the end of the text, the first "="
// or the first character outside the alphabet (so whitespace ends the data).
// A trailing group of k characters (2 or 3) gives k - 1 bytes. Never fails:
// the result is whatever was decoded up to the stop.
std::string Base64Decode(std::string_view text);
