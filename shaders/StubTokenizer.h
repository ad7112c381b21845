#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace Shaders {

// Token kinds with fixed numbers; keywords are matched whole and case-sensitively.
enum class TokenKind : int {
    Word = 0,
    Comment = 1,   // "//" to the end of the line
    DocMarker = 2, // "//!"
    Semicolon = 3,
    Colon = 4,
    Equals = 5,
    QuotedString = 6,
    Float = 7,
    Vec2 = 8,
    Vec3 = 9,
    Vec4 = 10,
    Mat4 = 11,
    Sampler2D = 12,
    Sampler2DMS = 13,
    Sampler2DShadow = 14,
    Image2D = 15,
    Buffer = 16,
    Void = 17,
    Name = 18,
    Returns = 19,
    Section = 20,
    Min = 21,
    Max = 22,
    Def = 23,
    Scale = 24,
    Linear = 25,
    Logarithmic = 26,
    Uniform = 27,
    Input = 28,
    Output = 29,
    Param = 30,
    Global = 31,
    Using = 32,
    Auto = 33,
    Option = 34,
    Ui = 35,
    Macro = 36,
    Choice = 37,
};

struct Token {
    TokenKind kind = TokenKind::Word;
    size_t position = 0; // of the first character in the text
    size_t length = 0;   // in bytes
    // Only for quoted strings: whether the closing quote was found.
    bool closed = true;

    // The covered text; a quoted string without its quotes, backslashes kept.
    std::string_view Value(std::string_view text) const;
};

struct TokenLine {
    int lineNumber = 0;
    std::vector<Token> tokens;
    std::string_view text; // from the line's first character (indentation included) to its line break
};

// The kind of a whole word, or Word when it is no keyword.
TokenKind KeywordKind(std::string_view word);

// Reads one token starting at text[position], which must be a non-blank
// character; lineNumber only goes into the message about an unfinished quote.
Token GetNextQuote(std::string_view text, size_t position, int lineNumber);

// Splits a text into its non-blank lines. Only carriage returns advance the
// line counter: a text with line-feed endings reports every line as line 1.
std::vector<TokenLine> Tokenize(std::string_view text);

} // namespace Shaders
