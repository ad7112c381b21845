/*
 * Checks the shader stub tokenizer from the outside. Tokenize splits text into non-blank lines,
 * each with a line number, its raw text and its tokens, and KeywordKind maps one word to its token
 * kind. The cases compare kinds and token values read back from the source text, so they fix both
 * how text is cut into tokens and which words are recognised. The tests share no state and need no
 * order.
 */
#include "shaders/StubTokenizer.h"

#include "LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Shaders::TokenKind;

namespace {

using KindAndValue = std::pair<TokenKind, std::string>;

// Tokenizes text that must hold exactly one non-blank line and returns each token's kind with its
// value. A wrong line count is recorded as a failure but still yields the first line's tokens, and
// no lines at all yield an empty vector.
std::vector<KindAndValue> TokensOfOnlyLine(std::string_view text) {
    std::vector<Shaders::TokenLine> lines = Shaders::Tokenize(text);
    EXPECT_EQ(lines.size(), 1u) << text;
    std::vector<KindAndValue> result;
    if (!lines.empty()) {
        for (const Shaders::Token& token : lines[0].tokens) {
            // Value is given the same text that was tokenized, and the result is copied into a
            // std::string so the pairs compare by content.
            result.emplace_back(token.kind, std::string(token.Value(text)));
        }
    }
    return result;
}

} // namespace

TEST(StubTokenizer, TokensOfALine) {
    struct Case {
        std::string text;
        std::vector<KindAndValue> tokens;
    };
    // Each case lists every token of its line in order; vector equality also compares lengths, so
    // a missing or extra token fails the case.
    const Case cases[] = {
        {":name \"x\"", {{TokenKind::Colon, ":"}, {TokenKind::Name, "name"}, {TokenKind::QuotedString, "x"}}},
        // A colon starts a token of its own even when letters follow.
        {":param", {{TokenKind::Colon, ":"}, {TokenKind::Param, "param"}}},
        // Colons and periods inside a word do not split it.
        {"a:b 0.5 x.y", {{TokenKind::Word, "a:b"}, {TokenKind::Word, "0.5"}, {TokenKind::Word, "x.y"}}},
        {"x=1;",
         {{TokenKind::Word, "x"},
          {TokenKind::Equals, "="},
          {TokenKind::Word, "1"},
          {TokenKind::Semicolon, ";"}}},
        {"a / b", {{TokenKind::Word, "a"}, {TokenKind::Word, "/"}, {TokenKind::Word, "b"}}},
        {"a/b", {{TokenKind::Word, "a"}, {TokenKind::Word, "/"}, {TokenKind::Word, "b"}}},
        {"f(); // call \"it\"",
         {{TokenKind::Word, "f()"}, {TokenKind::Semicolon, ";"}, {TokenKind::Comment, "// call \"it\""}}},
        {"//! doc = 1",
         {{TokenKind::DocMarker, "//!"},
          {TokenKind::Word, "doc"},
          {TokenKind::Equals, "="},
          {TokenKind::Word, "1"}}},
        // Quotes end a word; a backslash keeps the next character in the string, unescaped.
        {"ab\"c d\"e", {{TokenKind::Word, "ab"}, {TokenKind::QuotedString, "c d"}, {TokenKind::Word, "e"}}},
        {R"("a\"b\\c")", {{TokenKind::QuotedString, R"(a\"b\\c)"}}},
        {"\"\"", {{TokenKind::QuotedString, ""}}},
        // Keywords are case-sensitive and whole.
        {"Float floats float",
         {{TokenKind::Word, "Float"}, {TokenKind::Word, "floats"}, {TokenKind::Float, "float"}}},
        {"\tmin\t\tmax ", {{TokenKind::Min, "min"}, {TokenKind::Max, "max"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TokensOfOnlyLine(c.text), c.tokens) << c.text;
    }
}

TEST(StubTokenizer, EveryKeywordHasItsKind) {
    // Pins the number of each kind that KeywordKind returns, so reordering the kinds fails here; a
    // word that is no keyword, such as "anything", gives 0.
    const std::vector<std::pair<std::string, int>> keywords = {
        {"float", 7},    {"vec2", 8},       {"vec3", 9},         {"vec4", 10},
        {"mat4", 11},    {"sampler2D", 12}, {"sampler2DMS", 13}, {"sampler2DShadow", 14},
        {"image2D", 15}, {"buffer", 16},    {"void", 17},        {"name", 18},
        {"returns", 19}, {"section", 20},   {"min", 21},         {"max", 22},
        {"def", 23},     {"scale", 24},     {"linear", 25},      {"logarithmic", 26},
        {"uniform", 27}, {"input", 28},     {"output", 29},      {"param", 30},
        {"global", 31},  {"using", 32},     {"auto", 33},        {"option", 34},
        {"ui", 35},      {"macro", 36},     {"choice", 37},      {";", 3},
        {"=", 5},        {"anything", 0},
    };
    for (const auto& [word, kind] : keywords) {
        EXPECT_EQ(static_cast<int>(Shaders::KeywordKind(word)), kind) << word;
    }
    // These four kinds are checked through Tokenize, on texts that the first test shows produce
    // Comment, DocMarker, Colon and QuotedString, filling in the numbers 1, 2, 4 and 6 left
    // between the keyword entries.
    EXPECT_EQ(static_cast<int>(TokensOfOnlyLine("// x")[0].first), 1);
    EXPECT_EQ(static_cast<int>(TokensOfOnlyLine("//!")[0].first), 2);
    EXPECT_EQ(static_cast<int>(TokensOfOnlyLine(":")[0].first), 4);
    EXPECT_EQ(static_cast<int>(TokensOfOnlyLine("\"q\"")[0].first), 6);
}

TEST(StubTokenizer, LinesAndTheirNumbers) {
    struct Case {
        std::string text;
        std::vector<std::pair<int, std::string>> lines; // number, text
    };
    const Case cases[] = {
        // Only carriage returns advance the counter.
        {"a\r\nb\r\n\r\nc", {{1, "a"}, {2, "b"}, {4, "c"}}},
        {"a\nb\n\nc\n", {{1, "a"}, {1, "b"}, {1, "c"}}},
        {"a\rb\r\r\nc", {{1, "a"}, {2, "b"}, {4, "c"}}},
        {"\r\n\r\n  x", {{3, "  x"}}},
        // Blank and whitespace-only lines produce nothing; the text keeps indentation and trailing blanks.
        {"  \t\r\n\t  x = 1; \t\r\n   \r\n", {{2, "\t  x = 1; \t"}}},
        // The last line runs to the end of the text.
        {"a\r\n  b  ", {{1, "a"}, {2, "  b  "}}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) {
        std::vector<Shaders::TokenLine> lines = Shaders::Tokenize(c.text);
        std::vector<std::pair<int, std::string>> actual;
        // Only number and text are compared here; token contents are covered by the other tests.
        for (const Shaders::TokenLine& line : lines) {
            actual.emplace_back(line.lineNumber, std::string(line.text));
        }
        EXPECT_EQ(actual, c.lines) << c.text;
    }
}

TEST(StubTokenizer, UnfinishedQuoteEndsAtTheLineBreak) {
    // Captures the log so that the error the tokenizer reports can be compared.
    LogCapture capture;
    const std::string text = "x\r\ny = \"abc;\r\nz";
    std::vector<Shaders::TokenLine> lines = Shaders::Tokenize(text);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[1].tokens.size(), 3u);
    EXPECT_EQ(lines[1].tokens[2].kind, TokenKind::QuotedString);
    EXPECT_EQ(lines[1].tokens[2].Value(text), "abc;");
    EXPECT_EQ(lines[1].text, "y = \"abc;");
    // The message names the line's number as counted by carriage returns, 2 here, not its index in
    // the result, which is 1.
    const std::vector<LoggedMessage> expected = {{LogLevel::Error, "Unfinished quotemark in line 2."}};
    EXPECT_EQ(LoggedMessages(capture), expected);

    // A backslash before the line break or at the very end does not swallow it.
    capture.Clear();
    const std::string escapedEnd = "\"a\\\r\nb \"c\\";
    lines = Shaders::Tokenize(escapedEnd);
    ASSERT_EQ(lines.size(), 2u);
    // The backslash stays in the value instead of escaping the carriage return, so the first line
    // still ends there.
    EXPECT_EQ(lines[0].tokens[0].Value(escapedEnd), "a\\");
    EXPECT_EQ(lines[1].tokens[1].Value(escapedEnd), "c\\");
    // Each unfinished quote is reported once, so the two lines give two messages.
    EXPECT_EQ(capture.Count("Unfinished quotemark in line"), 2u);

    // A lone quote at the end of the text has an empty value.
    const std::string lone = "\"";
    // A quote with nothing after it still yields one line, whose first token has an empty value.
    lines = Shaders::Tokenize(lone);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tokens[0].Value(lone), "");
}
