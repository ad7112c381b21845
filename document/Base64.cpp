/*
 * Decodes base64 through a 256-entry reverse table built once from the alphabet. Each group of
 * four 6-bit values becomes three bytes, and a partial group left when decoding stops is flushed
 * as one or two bytes.
 */
#include "document/Base64.h"

#include <array>

const std::string Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Built from the alphabet itself so the two can never disagree.
const std::array<signed char, 256> decodeTable = [] {
    std::array<signed char, 256> table;
    // Every byte outside the alphabet, '=' included, reads as -1.
    table.fill(-1);
    for (size_t i = 0; i < Base64Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}();

} // namespace

int Base64Value(char c) {
    return decodeTable[static_cast<unsigned char>(c)];
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned values[4] = {0, 0, 0, 0};
    int collected = 0;
    for (char c : text) {
        int value = Base64Value(c);
        // The first such character ends the data, whatever follows it.
        if (value < 0) {
            break;
        }
        values[collected++] = static_cast<unsigned>(value);
        if (collected == 4) {
            // Example: "TWFu" gives values 19, 22, 5, 46, which make bytes 77, 97, 110 ("Man").
            bytes.push_back(static_cast<char>((values[0] << 2) | (values[1] >> 4)));
            bytes.push_back(static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2)));
            bytes.push_back(static_cast<char>(((values[2] & 3) << 6) | values[3]));
            collected = 0;
        }
    }
    // A lone leftover value holds only 6 bits, so it gives no byte. Example: "TWE" gives "Ma".
    if (collected >= 2) {
        bytes.push_back(static_cast<char>((values[0] << 2) | (values[1] >> 4)));
    }
    if (collected == 3) {
        bytes.push_back(static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2)));
    }
    return bytes;
}
