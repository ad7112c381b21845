#include "system/Utf16.h"

#include <gtest/gtest.h>

#include <string>

// Names cross to Windows' wide functions through these; a wrong unit there
// opens another file or none.
TEST(Utf16, NamesConvertBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"demo.lumo", u"demo.lumo"},
        {"D\xC3\xA9mo \xE6\xBC\xA2\xE5\xAD\x97.mp3", u"D\u00E9mo \u6F22\u5B57.mp3"},
        // Outside the basic plane: a surrogate pair.
        {"\xF0\x9F\x8E\xB5 music", u"\U0001F3B5 music"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBD", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System::Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(System::Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    }
}

// What is not UTF-8 becomes U+FFFD, one per byte that starts no sequence, so
// the next character is still read; nothing is dropped or read past the end.
TEST(Utf16, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"},                        // a stray continuation byte
        {"a\xC3", u"a\uFFFD"},                           // cut at the end
        {"\xE6\xBC", u"\uFFFD\uFFFD"},                   // cut at the end, two bytes
        {"\xC0\xAF/", u"\uFFFD\uFFFD/"},                 // an overlong "/"
        {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},       // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System::Utf16FromUtf8(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
    }
    // Unpaired surrogates from the system's side.
    EXPECT_EQ(System::Utf8FromUtf16(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(System::Utf8FromUtf16(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
    EXPECT_EQ(System::Utf8FromUtf16(std::u16string{char16_t(0xD83C)}), "\xEF\xBF\xBD");
}

TEST(Utf16, PathsKeepTheirUtf8Bytes) {
    for (const std::string name : {"out/film.mp4", "D\xC3\xA9mo/\xE6\xBC\xA2\xE5\xAD\x97.lumo", "a b/c"}) {
        const std::filesystem::path path = System::PathFromUtf8(name);
        EXPECT_EQ(System::Utf8FromPath(path), name);
        EXPECT_EQ(System::Utf8FromPath(path.filename()), name.substr(name.rfind('/') + 1));
    }
}
