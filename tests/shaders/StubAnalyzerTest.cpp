/*
 * Checks StubAnalyzer::FromText, which reads a stub's text line by line. Lines that start with ":"
 * are statements (name, returns, param, input, output, global); every other non-blank line is
 * code, gathered into StubMetadata::code. Each case pairs a text with the exact ordered log
 * messages it must produce and a check on the resulting metadata, and RunCases runs the cases
 * under a fresh LogCapture. A text without a usable name yields no metadata, an Error and a
 * Warning that echoes the source. Separate tests pin down how line numbers in messages and in log
 * records follow the line endings.
 */
#include "shaders/StubAnalyzer.h"

#include "LogLines.h"
#include "system/LogPlace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Short alias, because nearly every expected message is an Error.
constexpr LogLevel E = LogLevel::Error;

// One table row: a title for SCOPED_TRACE, the input text, the complete ordered list of expected
// log messages, and the check to run on the result.
struct Case {
    const char* title;
    std::string text;
    std::vector<LoggedMessage> messages;
    // Null when no metadata is expected.
    std::function<void(const StubMetadata&)> check;
};

// The message text must match in full, including its "line N: " prefix.
LoggedMessage Msg(const std::string& message) {
    return {E, message};
}

// A new LogCapture per case keeps one case's messages out of the next. A null check means the
// analyser must return null; otherwise the result must be non-null and the check runs on it.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LogCapture capture;
        std::unique_ptr<StubMetadata> metadata = StubAnalyzer::FromText(c.text);
        EXPECT_EQ(LoggedMessages(capture), c.messages);
        if (c.check) {
            ASSERT_NE(metadata, nullptr);
            c.check(*metadata);
        } else {
            EXPECT_EQ(metadata, nullptr);
        }
    }
}

} // namespace

TEST(StubAnalyzer, NamesReturnsAndCode) {
    RunCases({
        {"minimal stub",
         ":name \"a\"\nSHADER {}\n",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.name, "a");
             EXPECT_EQ(m.returns, ParamType::Void);
             EXPECT_EQ(m.code, "SHADER {}\n");
             EXPECT_TRUE(m.params.empty());
         }},
        {"code keeps indentation, drops blank lines, ends every line",
         "\r\n  \t \r\n:name \"a\"\r\n\tx = 1;  \r\n\r\n    //! y\nlast  ",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.code, "\tx = 1;  \n    //! y\nlast  \n");
         }},
        {"blanks around the colon",
         "  :  name\t\"spaced\"  \n  : returns vec3\n",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.name, "spaced");
             EXPECT_EQ(m.returns, ParamType::Vec3);
             EXPECT_EQ(m.code, "");
         }},
        {"the later name wins",
         ":name \"first\"\n:name \"second\"\n",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.name, "second");
         }},
        {"a quoted name keeps backslashes",
         R"(:name "a\"b\\c")",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.name, R"(a\"b\\c)");
         }},
        {"returns accepts any type word",
         ":name \"a\"\n:returns mat4\n",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.returns, ParamType::Mat4);
         }},
        {"returns sampler2D",
         ":name \"a\"\n:returns sampler2D\n",
         {},
         [](const StubMetadata& m) {
             // sampler2D maps to the single Sampler kind.
             EXPECT_EQ(m.returns, ParamType::Sampler);
         }},
        {"returns an unknown word",
         ":name \"a\"\r\n:returns colour\r\n",
         {Msg("line 2: Wrong type 'colour'")},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.returns, ParamType::Invalid);
         }},
        {"returns with a comment breaks the three-token rule",
         ":name \"a\"\r\n:returns vec4 // rgba\r\n",
         {Msg("line 2: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'")},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.returns, ParamType::Void);
         }},
        {"returns without type",
         ":name \"a\"\r\n:returns\r\n",
         {Msg("line 2: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'")},
         [](const StubMetadata&) {
         }},
        {"name with a comment breaks the three-token rule",
         ":name \"a\"\r\n:name \"b\" // later\r\n",
         {Msg("line 2: Wrong syntax, use ':name \"<name>\"'")},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.name, "a");
         }},
        {"a bare name is refused",
         ":name \"a\"\r\n:name b\r\n",
         {Msg("line 2: Wrong syntax, use ':name \"<name>\"'")},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.name, "a");
         }},
    });
}

// Without a usable name the result is null. The Error is followed by a Warning that carries
// "source:\n" plus the unchanged text, CR LF included.
TEST(StubAnalyzer, StubsWithoutName) {
    const std::string noName = "SHADER {}\n";
    const std::string emptyName = ":name \"\"\r\nSHADER {}\r\n";
    const std::string commentedName = ":name \"x\" // no\n";
    const LoggedMessage noNameMessage{E, "Shader stub has no name."};
    auto source = [](const std::string& text) {
        return LoggedMessage{LogLevel::Warning, "source:\n" + text};
    };
    RunCases({
        {"no name statement", noName, {noNameMessage, source(noName)}, nullptr},
        {"an empty name is no name", emptyName, {noNameMessage, source(emptyName)}, nullptr},
        {"the only name is malformed",
         commentedName,
         {Msg("line 1: Wrong syntax, use ':name \"<name>\"'"), noNameMessage, source(commentedName)},
         nullptr},
        {"empty text", "", {noNameMessage, source("")}, nullptr},
    });
}

TEST(StubAnalyzer, LineNumbersFollowCarriageReturns) {
    const char* crlf = ":name \"a\"\r\n\r\nSHADER {}\r\n:bogus x\r\n";
    const char* lf = ":name \"a\"\n\nSHADER {}\n:bogus x\n";
    RunCases({
        {"CR LF endings give file line numbers",
         crlf,
         {Msg("line 4: unknown metadata type 'bogus'.")},
         [](const StubMetadata&) {
         }},
        {"LF endings report line 1",
         lf,
         {Msg("line 1: unknown metadata type 'bogus'.")},
         [](const StubMetadata&) {
         }},
    });
}

// Whatever the endings, the editor's line of each code line is kept, and a
// log sink finds the line being read in the record.
TEST(StubAnalyzer, EditorLinesOfCodeAndOfMessages) {
    // A LogSink is a target pointer plus a plain function, so a static member forwards each
    // record's place.line into the vector passed as target.
    struct Sink {
        static void Record(void* target, const LogRecord& record) {
            static_cast<std::vector<int>*>(target)->push_back(record.place.line);
        }
    };
    for (const char* text : {":name \"a\"\n\nSHADER {\n:bogus x\n  return;\n}\n",
                             ":name \"a\"\r\n\r\nSHADER {\r\n:bogus x\r\n  return;\r\n}",
                             ":name \"a\"\r\rSHADER {\r:bogus x\n  return;\r\n}\r"}) {
        SCOPED_TRACE(text);
        std::vector<int> loggedLines;
        LogSink sink{&loggedLines, &Sink::Record};
        Logger::Instance().AddSink(sink);
        std::unique_ptr<StubMetadata> metadata = StubAnalyzer::FromText(text);
        Logger::Instance().RemoveSink(sink);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->codeLines, (std::vector<int>{3, 5, 6}));
        EXPECT_EQ(loggedLines, std::vector<int>{4});
        // After FromText returns, no log place it pushed is left on the stack.
        EXPECT_EQ(LogPlaces::Depth(), 0u);
    }
}

TEST(StubAnalyzer, UnknownAndEmptyStatements) {
    RunCases({
        {"a colon alone",
         ":name \"a\"\r\n  :  \r\n",
         {Msg("line 2: Line empty.")},
         [](const StubMetadata&) {
         }},
        {"keywords are case-sensitive",
         ":name \"a\"\r\n:Param float x\r\n",
         {Msg("line 2: unknown metadata type 'Param'.")},
         [](const StubMetadata& m) {
             EXPECT_TRUE(m.params.empty());
         }},
        {"a keyword that is no statement",
         ":name \"a\"\r\n:section Colors\r\n",
         {Msg("line 2: unknown metadata type 'section'.")},
         [](const StubMetadata&) {
         }},
        {"a quoted second token reports its value",
         ":name \"a\"\r\n: \"odd\"\r\n",
         {Msg("line 2: unknown metadata type 'odd'.")},
         [](const StubMetadata&) {
         }},
        {"a letter glued to the colon",
         ":name \"a\"\r\n:x:y\r\n",
         {Msg("line 2: unknown metadata type 'x:y'.")},
         [](const StubMetadata&) {
         }},
        {"a doc marker line is code",
         ":name \"a\"\r\n//! :param float x\r\n",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.code, "//! :param float x\n");
             EXPECT_TRUE(m.params.empty());
         }},
        {"an unfinished quote in code is logged and kept",
         ":name \"a\"\r\nx = \"abc; // ok\r\n// \"ok\r\n",
         {{E, "Unfinished quotemark in line 2."}},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.code, "x = \"abc; // ok\n// \"ok\n");
         }},
    });
}

TEST(StubAnalyzer, Parameters) {
    RunCases({
        {"every parameter type",
         ":name \"p\"\n:param float f\n:param vec2 a\n:param vec3 b\n:param vec4 c\n:param mat4 m\n"
         ":param sampler2D s\n:param sampler2DMS t\n:param sampler2DShadow u\n:param image2D i\n"
         ":param buffer k\n:param void v\n",
         {},
         [](const StubMetadata& m) {
             const std::vector<std::pair<ParamType, std::string>> expected = {
                 {ParamType::Float, "f"},   {ParamType::Vec2, "a"},    {ParamType::Vec3, "b"},
                 {ParamType::Vec4, "c"},    {ParamType::Mat4, "m"},    {ParamType::Sampler, "s"},
                 {ParamType::Sampler, "t"}, {ParamType::Sampler, "u"}, {ParamType::Image2D, "i"},
                 {ParamType::Buffer, "k"},  {ParamType::Void, "v"}};
             std::vector<std::pair<ParamType, std::string>> actual;
             for (const StubParameter& p : m.params) {
                 actual.emplace_back(p.type, p.name);
             }
             EXPECT_EQ(actual, expected);
         }},
        {"a comment and extra words after the name are ignored",
         ":name \"p\"\r\n:param float speed // units per beat\r\n:param vec3 \"tint\" min 0 max 1 def "
         "0.5\r\n",
         {},
         [](const StubMetadata& m) {
             ASSERT_EQ(m.params.size(), 2u);
             EXPECT_EQ(m.params[0].name, "speed");
             EXPECT_EQ(m.params[1].type, ParamType::Vec3);
             EXPECT_EQ(m.params[1].name, "tint");
         }},
        {"a quoted parameter name keeps a backslash and a quote",
         ":name \"p\"\n:param float \"a\\\"b\"\n",
         {},
         [](const StubMetadata& m) {
             ASSERT_EQ(m.params.size(), 1u);
             EXPECT_EQ(m.params[0].name, "a\\\"b");
         }},
        {"an unknown type still appends the parameter",
         ":name \"p\"\r\n:param int count\r\n",
         {Msg("line 2: Wrong type 'int'")},
         [](const StubMetadata& m) {
             ASSERT_EQ(m.params.size(), 1u);
             EXPECT_EQ(m.params[0].type, ParamType::Invalid);
             EXPECT_EQ(m.params[0].name, "count");
         }},
        {"a parameter without name",
         ":name \"p\"\r\n:param float\r\n",
         {Msg("line 2: Wrong syntax, use ':param <type> <name>'")},
         [](const StubMetadata& m) {
             EXPECT_TRUE(m.params.empty());
         }},
    });
}

// Inputs and outputs use ValueType, go into separate lists, and keep their declaration order.
// Extra words after the name are ignored here as well.
TEST(StubAnalyzer, InputsAndOutputs) {
    RunCases({
        {"declaration order and value types",
         ":name \"v\"\n:input vec3 vNormal\n:input vec2 vUv // comment\n:output vec4 GBufferTargetA\n"
         ":output float \"depth\"\n:input mat4 vBasis\n",
         {},
         [](const StubMetadata& m) {
             ASSERT_EQ(m.inputs.size(), 3u);
             EXPECT_EQ(m.inputs[0].type, ValueType::Vec3);
             EXPECT_EQ(m.inputs[0].name, "vNormal");
             EXPECT_EQ(m.inputs[1].type, ValueType::Vec2);
             EXPECT_EQ(m.inputs[2].type, ValueType::Mat4);
             ASSERT_EQ(m.outputs.size(), 2u);
             EXPECT_EQ(m.outputs[0].type, ValueType::Vec4);
             EXPECT_EQ(m.outputs[0].name, "GBufferTargetA");
             EXPECT_EQ(m.outputs[1].type, ValueType::Float);
             EXPECT_EQ(m.outputs[1].name, "depth");
         }},
        {"types outside float to mat4",
         ":name \"v\"\r\n:input sampler2D t\r\n:output void o\r\n:input bool b\r\n",
         {Msg("line 2: Invalid type"), Msg("line 3: Invalid type"), Msg("line 4: Wrong type 'bool'"),
          Msg("line 4: Invalid type")},
         [](const StubMetadata& m) {
             EXPECT_TRUE(m.inputs.empty());
             EXPECT_TRUE(m.outputs.empty());
         }},
        {"too few tokens",
         ":name \"v\"\r\n:output vec4\r\n:input\r\n",
         {Msg("line 2: Wrong syntax"), Msg("line 3: Wrong syntax")},
         [](const StubMetadata&) {
         }},
    });
}

// A global's name must appear in a fixed table known to the analyser. That table supplies the
// globalIndex, and the declared type must match its entry.
TEST(StubAnalyzer, Globals) {
    RunCases({
        {"uniforms and samplers with their table values",
         ":name \"g\"\n:global float gTime\n:global mat4 \"gWorld\" // object\n:global vec2 gPixelSize\n"
         ":global sampler2DShadow gSkylightTexture\n:global sampler2DMS gDepthBufferSource\n"
         ":global sampler2D gFluidPressure\n:global float gFluidDissipation\n",
         {},
         [](const StubMetadata& m) {
             ASSERT_EQ(m.globalUniforms.size(), 4u);
             EXPECT_EQ(m.globalUniforms[0].name, "gTime");
             EXPECT_EQ(m.globalUniforms[0].globalIndex, 0);
             EXPECT_EQ(m.globalUniforms[0].type, ValueType::Float);
             EXPECT_EQ(m.globalUniforms[1].name, "gWorld");
             EXPECT_EQ(m.globalUniforms[1].globalIndex, 2);
             EXPECT_EQ(m.globalUniforms[1].type, ValueType::Mat4);
             EXPECT_EQ(m.globalUniforms[2].globalIndex, 19);
             EXPECT_EQ(m.globalUniforms[3].globalIndex, 37);
             ASSERT_EQ(m.globalSamplers.size(), 3u);
             EXPECT_EQ(m.globalSamplers[0].name, "gSkylightTexture");
             EXPECT_EQ(m.globalSamplers[0].globalIndex, 0);
             EXPECT_TRUE(m.globalSamplers[0].shadow);
             EXPECT_FALSE(m.globalSamplers[0].multisample);
             EXPECT_EQ(m.globalSamplers[1].globalIndex, 1);
             EXPECT_TRUE(m.globalSamplers[1].multisample);
             EXPECT_FALSE(m.globalSamplers[1].shadow);
             EXPECT_EQ(m.globalSamplers[2].globalIndex, 13);
             EXPECT_FALSE(m.globalSamplers[2].multisample || m.globalSamplers[2].shadow);
         }},
        {"wrong global types",
         ":name \"g\"\r\n:global vec3 gTime\r\n:global image2D gTime\r\n:global int gGBufferSampleCount\r\n"
         ":global buffer gWorld\r\n:global float gSkylightTexture\r\n",
         {Msg("line 2: wrong type for global uniform 'gTime'."), Msg("line 3: Invalid uniform type'."),
          Msg("line 4: Wrong type 'int'"), Msg("line 4: Invalid uniform type'."),
          Msg("line 5: Invalid uniform type'."),
          Msg("line 6: Unrecognized global uniform 'gSkylightTexture'.")},
         [](const StubMetadata& m) {
             EXPECT_TRUE(m.globalUniforms.empty());
             EXPECT_TRUE(m.globalSamplers.empty());
         }},
        {"names are matched exactly",
         ":name \"g\"\r\n:global float gtime\r\n:global sampler2D gskylightTexture\r\n"
         ":global sampler2D gTime\r\n:global float gTimes\r\n",
         {Msg("line 2: Unrecognized global uniform 'gtime'."),
          Msg("line 3: Unrecognized global sampler 'gskylightTexture'."),
          Msg("line 4: Unrecognized global sampler 'gTime'."),
          Msg("line 5: Unrecognized global uniform 'gTimes'.")},
         [](const StubMetadata& m) {
             EXPECT_TRUE(m.globalUniforms.empty());
         }},
        {"too few tokens",
         ":name \"g\"\r\n:global float\r\n",
         {Msg("line 2: Wrong syntax")},
         [](const StubMetadata&) {
         }},
        {"duplicates within one stub are kept",
         ":name \"g\"\n:global float gTime\n:global float gTime\n",
         {},
         [](const StubMetadata& m) {
             EXPECT_EQ(m.globalUniforms.size(), 2u);
         }},
    });
}
