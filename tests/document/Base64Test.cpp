#include "document/Base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64, AlphabetAndTable) {
    ASSERT_EQ(Base64Alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (size_t i = 0; i < Base64Alphabet.size(); ++i) {
        EXPECT_EQ(Base64Value(Base64Alphabet[i]), static_cast<int>(i)) << Base64Alphabet[i];
    }
    int outside = 0;
    for (int c = 0; c < 256; ++c) {
        outside += Base64Value(static_cast<char>(c)) < 0 ? 1 : 0;
    }
    EXPECT_EQ(outside, 256 - 64);
    EXPECT_EQ(Base64Value('='), -1);
    EXPECT_EQ(Base64Value('-'), -1);
    EXPECT_EQ(Base64Value('\xc3'), -1);
}

TEST(Base64, DecodesUntilTheFirstCharacterOutsideTheAlphabet) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"YQ", "a"},
        {"YQ==", "a"},
        {"Y", ""},
        {"", ""},
        {"YW Jj", "a"}, // the blank ends the data inside a group of two
        {"YWJj=ZGVm", "abc"},
        {"YWJj\nZGVm", "abc"},
        {"YWJjZGVm", "abcdef"},
        {"////", "\xff\xff\xff"},
        {"AAAA", std::string(3, '\0')},
        {"+/+/", "\xfb\xff\xbf"},
        {"\xc3\xa9YWJj", ""}, // bytes above 127 are outside the alphabet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << '"' << c.text << '"';
    }
}

TEST(Base64, ArbitraryBytesNeverReachOutsideTheText) {
    // Every byte value at every position of a group, in texts of every length
    // up to two groups: the decoder may only ever produce 3/4 of the input.
    for (int length = 0; length <= 8; ++length) {
        for (int c = 0; c < 256; ++c) {
            std::string text(static_cast<size_t>(length), 'Q');
            if (length > 0) {
                text[static_cast<size_t>(c % length)] = static_cast<char>(c);
            }
            std::string bytes = Base64Decode(text);
            EXPECT_LE(bytes.size(), static_cast<size_t>(length) * 3 / 4);
        }
    }
}
