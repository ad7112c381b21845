/*
 * Splits a stub's text into lines of tokens for the analyzer. Tokenize skips blanks and runs of
 * line breaks, opens a TokenLine at the first non-blank character of each line, and asks
 * GetNextQuote for one token at a time, moving on by that token's length. GetNextQuote picks the
 * kind by trying, in order, a quoted string, a lone colon, a doc marker, a word run, a comment and
 * a single character; KeywordKind maps each word or single character through the keyword table.
 * Tokens and line texts hold only offsets and views, so they must be read against the text that
 * was tokenized, and that text must outlive them.
 */
#include "shaders/StubTokenizer.h"

#include "system/Log.h"

#include <array>
#include <utility>

namespace Shaders {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Characters that end a word. A colon or a period does not: "a:b" and "0.5"
// are single words; only a colon at the start of a token stands alone.
bool EndsWord(char c) {
    // A slash ends a word so that a comment written straight after a word ("x//note") starts a
    // token of its own, and a quote ends one so that it opens a string.
    return c == '/' || c == ';' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"';
}

// The single-character tokens ";", ":" and "=" are looked up here too; anything not listed comes
// back as Word.
constexpr std::array<std::pair<std::string_view, TokenKind>, 34> Keywords = {{
    {";", TokenKind::Semicolon},
    {":", TokenKind::Colon},
    {"=", TokenKind::Equals},
    {"float", TokenKind::Float},
    {"vec2", TokenKind::Vec2},
    {"vec3", TokenKind::Vec3},
    {"vec4", TokenKind::Vec4},
    {"mat4", TokenKind::Mat4},
    {"sampler2D", TokenKind::Sampler2D},
    {"sampler2DMS", TokenKind::Sampler2DMS},
    {"sampler2DShadow", TokenKind::Sampler2DShadow},
    {"image2D", TokenKind::Image2D},
    {"buffer", TokenKind::Buffer},
    {"void", TokenKind::Void},
    {"name", TokenKind::Name},
    {"returns", TokenKind::Returns},
    {"section", TokenKind::Section},
    {"min", TokenKind::Min},
    {"max", TokenKind::Max},
    {"def", TokenKind::Def},
    {"scale", TokenKind::Scale},
    {"linear", TokenKind::Linear},
    {"logarithmic", TokenKind::Logarithmic},
    {"uniform", TokenKind::Uniform},
    {"input", TokenKind::Input},
    {"output", TokenKind::Output},
    {"param", TokenKind::Param},
    {"global", TokenKind::Global},
    {"using", TokenKind::Using},
    {"auto", TokenKind::Auto},
    {"option", TokenKind::Option},
    {"ui", TokenKind::Ui},
    {"macro", TokenKind::Macro},
    {"choice", TokenKind::Choice},
}};

} // namespace

std::string_view Token::Value(std::string_view text) const {
    std::string_view covered = text.substr(position, length);
    if (kind != TokenKind::QuotedString || covered.empty()) {
        return covered;
    }
    // An unfinished quote has no closing quote to drop: its value runs to the
    // end of the line.
    size_t end = closed && covered.size() >= 2 ? covered.size() - 1 : covered.size();
    return covered.substr(1, end - 1);
}

TokenKind KeywordKind(std::string_view word) {
    for (const auto& [lexeme, kind] : Keywords) {
        if (lexeme == word) {
            return kind;
        }
    }
    return TokenKind::Word;
}

Token GetNextQuote(std::string_view text, size_t position, int lineNumber) {
    Token token;
    token.position = position;
    const size_t size = text.size();
    if (position >= size) {
        return token;
    }
    const char first = text[position];

    if (first == '"') {
        token.kind = TokenKind::QuotedString;
        size_t i = position + 1;
        while (i < size && !IsLineBreak(text[i]) && text[i] != '"') {
            // A backslash hides the next character from the scan (so \" does
            // not close the string), but never a line break or the end.
            if (text[i] == '\\' && i + 1 < size && !IsLineBreak(text[i + 1])) {
                ++i;
            }
            ++i;
        }
        // The scan stops at a line break without taking it, so Tokenize still sees the break and
        // closes the line as usual.
        if (i < size && text[i] == '"') {
            token.length = i + 1 - position;
        } else {
            token.length = i - position;
            token.closed = false;
            LUMO_LOG_WIDE(LogLevel::Error, L"Unfinished quotemark in line %d.", lineNumber);
        }
        return token;
    }

    // Tried before the word run because a colon does not end a word: ":param" gives Colon then
    // Param, while "a:b" stays one word.
    if (first == ':') {
        token.kind = TokenKind::Colon;
        token.length = 1;
        return token;
    }

    // Tried before both the word run and the plain comment, so "//!" is never read as a comment;
    // what follows the marker is tokenized as usual.
    if (text.substr(position, 3) == "//!") {
        token.kind = TokenKind::DocMarker;
        token.length = 3;
        return token;
    }

    size_t end = position;
    while (end < size && !EndsWord(text[end])) {
        ++end;
    }
    // Nothing was read only when the first character is a slash, ";" or "=", since quotes, blanks
    // and breaks never reach this point.
    if (end > position) {
        token.length = end - position;
        token.kind = KeywordKind(text.substr(position, token.length));
        return token;
    }

    if (text.substr(position, 2) == "//") {
        token.kind = TokenKind::Comment;
        end = position + 2;
        while (end < size && !IsLineBreak(text[end])) {
            ++end;
        }
        token.length = end - position;
        return token;
    }

    // A lone slash, ";" or "="; KeywordKind gives Semicolon or Equals, and Word for the slash.
    token.length = 1;
    token.kind = KeywordKind(text.substr(position, 1));
    return token;
}

std::vector<TokenLine> Tokenize(std::string_view text) {
    std::vector<TokenLine> lines;
    const size_t size = text.size();
    int lineCounter = 1;
    bool open = false;
    TokenLine current;
    size_t lineStart = 0;
    size_t position = 0;

    while (true) {
        // Taken before the blanks are skipped, so a line's text starts at its indentation.
        const size_t mark = position;
        while (position < size && IsBlank(text[position])) {
            ++position;
        }
        if (position >= size) {
            break;
        }
        if (IsLineBreak(text[position])) {
            const size_t runStart = position;
            // The whole run of breaks is consumed at once, so empty lines produce no TokenLine;
            // "\r\n" adds one to the counter and "\r\r" adds two.
            while (position < size && IsLineBreak(text[position])) {
                if (text[position] == '\r') {
                    ++lineCounter;
                }
                ++position;
            }
            // open is false at the start of the text and right after a line was closed, so no
            // empty line is pushed.
            if (open) {
                current.text = text.substr(lineStart, runStart - lineStart);
                lines.push_back(std::move(current));
                current = TokenLine{};
                open = false;
            }
            continue;
        }
        if (!open) {
            open = true;
            current.lineNumber = lineCounter;
            lineStart = mark;
        }
        // The line's first line number is passed; it only goes into the unfinished-quote message.
        Token token = GetNextQuote(text, position, current.lineNumber);
        current.tokens.push_back(token);
        // Every token read here is at least one byte long, so the loop always advances.
        position += token.length;
    }

    if (open) {
        // A last line with no break after it runs to the end of the text.
        current.text = text.substr(lineStart);
        lines.push_back(std::move(current));
    }
    return lines;
}

} // namespace Shaders
