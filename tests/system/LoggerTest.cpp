/*
 * Tests the logger by capturing what it prints while a LogCapture is alive, then comparing each
 * captured line's level, full text and message with what the macros or direct Print/PrintWide
 * calls should give. The helpers in the anonymous namespace store the line of their own macro as
 * constants, so the expected prefixes stay correct when lines move. Other tests cover cutting long
 * text to the buffer, wide-to-UTF-8 conversion, the innermost place scopes copied into each
 * record, and adding the same sink twice.
 */
#include "support/LogCapture.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

struct Widget {
    // __LINE__ + 1 is the line of the next declaration, where LOG_INFO sits, so the expected
    // prefix matches the macro's own line.
    static constexpr int MemberLine = __LINE__ + 1;
    void Member() { LOG_INFO("member"); }
    static constexpr int ConstructorLine = __LINE__ + 1;
    Widget() { LOG_INFO("ctor"); }
};

template <typename T> struct Mapper {
    static constexpr int LookupLine = __LINE__ + 1;
    static void Lookup() { LOG_INFO("template"); }
};

// The macro is two lines down, below the function's opening line, hence + 2.
constexpr int FreeFunctionLine = __LINE__ + 2;
void FreeFunction() {
    LOG_WARNING("free %d", 7);
}

} // namespace

// The name keeps only the qualified function name and drops the return type, parameters and
// qualifiers; a "[with ...]" list is substituted into the template parameters. For "Foo::Bar<T,
// U>::Baz(int) [with T = int; U = float]" that gives "Foo::Bar<int, float>::Baz", even though the
// return type itself contains spaces and commas.
TEST(LogPrefix, QualifiedNamesFromSignatures) {
    struct Case {
        const char* signature;
        const char* name;
    };
    const Case cases[] = {
        {"void System::ReadFile(const char*)", "System::ReadFile"},
        {"char* System::ReadFile(const std::string&)", "System::ReadFile"},
        {"int main(int, char**)", "main"},
        {"OpenGLAPI::OpenGLAPI()", "OpenGLAPI::OpenGLAPI"},
        {"void JSONDeserializer::ConnectSlots(const rapidjson::Value&) const",
         "JSONDeserializer::ConnectSlots"},
        {"static const char* EnumMapper<T>::GetStringFromEnum(int) [with T = char]",
         "EnumMapper<char>::GetStringFromEnum"},
        {"std::shared_ptr<Node> LoadDocument(const std::string&)", "LoadDocument"},
        {"void ValueSlot<T>::Connect(std::shared_ptr<Node>) [with T = std::map<int, float>]",
         "ValueSlot<std::map<int, float>>::Connect"},
        {"std::map<int, std::pair<int, int> > Foo::Bar<T, U>::Baz(int) [with T = int; U = float]",
         "Foo::Bar<int, float>::Baz"},
    };
    for (const Case& c : cases) {
        // Streaming the signature names the failing case in the report.
        EXPECT_EQ(Log::QualifiedFunctionName(c.signature), c.name) << c.signature;
    }
}

// The one test of the printed line's shape: "[" + the calling function's
// qualified name + "():" + the line of the macro + "]: " + the message. Every
// other test looks at a record's level and message.
TEST(LogPrefix, PrintedLineIsPrefixThenMessage) {
    LogCapture capture;
    FreeFunction();
    Widget widget;
    widget.Member();
    Mapper<char>::Lookup();
    // Set one line above the macro so that it holds the macro's line.
    const int line = __LINE__ + 1;
    LOG_ERROR("Cannot read file: %s", "a.txt");
    // Print takes the prefix as given, so this line has a fixed, made-up name and line number.
    Logger::Instance().Print(LogLevel::Info, L"[WinMain():155]: ", "dev %d: %s\n", 1, "Speakers");
    Logger::Instance().PrintWide(LogLevel::Error, L"[x():1]: ", L"Cannot open file for read: %ls",
                                 L"dir/\u00e9.png");
    // Each line is named after the function the macro stands in (with the
    // anonymous namespace these helpers stand in) and the line of the macro,
    // not of the call.
    struct Expected {
        std::string prefix;
        std::string message;
    };
    const Expected expected[] = {
        {"[{anonymous}::FreeFunction():" + std::to_string(FreeFunctionLine) + "]: ", "free 7"},
        {"[{anonymous}::Widget::Widget():" + std::to_string(Widget::ConstructorLine) + "]: ", "ctor"},
        {"[{anonymous}::Widget::Member():" + std::to_string(Widget::MemberLine) + "]: ", "member"},
        {"[{anonymous}::Mapper<char>::Lookup():" + std::to_string(Mapper<char>::LookupLine) + "]: ",
         "template"},
        {"[LogPrefix_PrintedLineIsPrefixThenMessage_Test::TestBody():" + std::to_string(line) + "]: ",
         "Cannot read file: a.txt"},
        {"[WinMain():155]: ", "dev 1: Speakers\n"},
        {"[x():1]: ", "Cannot open file for read: dir/\xc3\xa9.png"},
    };
    // Checked first so that the loop below never indexes past the captured lines.
    ASSERT_EQ(capture.Lines().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // text is the whole printed line; message is the part after the prefix.
        EXPECT_EQ(capture.Lines()[i].text, expected[i].prefix + expected[i].message);
        EXPECT_EQ(capture.Lines()[i].message, expected[i].message);
    }
}

TEST(Logger, LevelsAndMessagesOfTheMacros) {
    LogCapture capture;
    FreeFunction();
    LOG_INFO("info %d", 1);
    LOG_ERROR("error %s", "two");
    ASSERT_EQ(capture.Lines().size(), 3u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(capture.Lines()[0].message, "free 7");
    EXPECT_EQ(capture.Lines()[1].level, LogLevel::Info);
    EXPECT_EQ(capture.Lines()[1].message, "info 1");
    EXPECT_EQ(capture.Lines()[2].level, LogLevel::Error);
    EXPECT_EQ(capture.Lines()[2].message, "error two");
}

TEST(Logger, FormatsDeviceLineWithNewline) {
    LogCapture capture;
    // The trailing newline from the format is kept in the message, not stripped.
    Logger::Instance().Print(LogLevel::Info, L"[WinMain():155]: ", "dev %d: %s\n", 1, "Speakers");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Info);
    EXPECT_EQ(capture.Lines()[0].message, "dev 1: Speakers\n");
}

TEST(Logger, LongMessagesAreCutToTheBuffer) {
    LogCapture capture;
    std::string huge(70000, 'x');
    const std::wstring prefix = L"[p():1]: ";
    Logger::Instance().Print(LogLevel::Info, prefix.c_str(), "%s", huge.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    // The whole line is cut to BufferSize - 1 characters. The prefix "[p():1]: " (9 characters) is
    // kept whole, so the message keeps the remaining BufferSize - 10 characters.
    EXPECT_EQ(capture.Lines()[0].text.size(), Logger::BufferSize - 1);
    EXPECT_EQ(capture.Lines()[0].message, std::string(Logger::BufferSize - 1 - prefix.size(), 'x'));

    capture.Clear();
    std::wstring wideHuge(70000, L'y');
    // The wide path is cut the same way. Each 'y' becomes one UTF-8 byte, so the expected count
    // equals the narrow case.
    Logger::Instance().PrintWide(LogLevel::Info, prefix.c_str(), L"%ls", wideHuge.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text.size(), Logger::BufferSize - 1);
    EXPECT_EQ(capture.Lines()[0].message, std::string(Logger::BufferSize - 1 - prefix.size(), 'y'));
}

TEST(Logger, TextIsNeverAFormat) {
    LogCapture capture;
    // The argument goes through "%s" only once; the "%", "%s" and "%n" inside it come out
    // literally.
    LOG_INFO("%s", "100% %s %n sure");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].message, "100% %s %n sure");
}

TEST(Logger, WideFormatAndUtf8RoundTrip) {
    LogCapture capture;
    // UTF-8 bytes in a narrow argument pass through unchanged.
    LOG_INFO("name: %s", "caf\xc3\xa9");
    Logger::Instance().PrintWide(LogLevel::Error, L"[x():1]: ", L"Cannot open file for read: %ls",
                                 L"dir/\u00e9.png");
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].message, "name: caf\xc3\xa9");
    EXPECT_EQ(capture.Lines()[1].message, "Cannot open file for read: dir/\xc3\xa9.png");
    EXPECT_EQ(capture.Lines()[1].level, LogLevel::Error);
}

// The record carries, field by field, the innermost place that sets each
// field; what is logged outside every scope has none.
TEST(Logger, RecordCarriesThePlacesOpenAtTheCall) {
    struct Seen {
        LogPlace place;
        size_t places = 0;
        std::vector<ShaderLogLine> shaderLog;
        std::string message;
    };
    struct Sink {
        // Matches LogSink's plain-function signature, with the vector passed through the void
        // pointer. It copies the shader log lines into a vector of its own and converts the
        // message with LogTextToUtf8, so each Seen entry holds its own data.
        static void Record(void* target, const LogRecord& record) {
            auto* seen = static_cast<std::vector<Seen>*>(target);
            seen->push_back(
                {record.place, record.places.size(),
                 std::vector<ShaderLogLine>(record.place.shaderLog.begin(), record.place.shaderLog.end()),
                 LogTextToUtf8(record.message)});
        }
    };
    std::vector<Seen> seen;
    LogSink sink{&seen, &Sink::Record};
    // Removed again before the test returns, because the sink points at the local vector seen.
    Logger::Instance().AddSink(sink);
    int outerNode = 0;
    int innerNode = 0;
    const ShaderLogLine driver[] = {{12, "error: `x' undeclared"}, {14, "error: type mismatch"}};
    {
        // Outer sets node, document id, stub, line and byte; the first record sees only this one
        // place.
        LogPlaceScope outer({.node = &outerNode, .documentId = 7, .stub = "a/b", .line = 3, .byte = 40});
        LOG_WARNING("outer");
        // Overrides node and line and adds stage and shader log; id, stub and byte still come from
        // outer, as seen[1] expects.
        LogPlaceScope inner({.node = &innerNode, .stage = "fragment", .line = 9, .shaderLog = driver});
        // Sets only restates, so node, line and the driver lines stay those of inner; the record
        // counts three places.
        LogPlaceScope restating({.restates = true});
        LOG_ERROR("inner");
    }
    LOG_INFO("outside");
    Logger::Instance().RemoveSink(sink);

    // Every field of a place in one line; the nodes by name.
    auto text = [&](const Seen& one) {
        const LogPlace& p = one.place;
        std::string line = one.message + ": places " + std::to_string(one.places);
        line += ", node " + std::string(p.node == &outerNode   ? "outer"
                                        : p.node == &innerNode ? "inner"
                                        : p.node               ? "?"
                                                               : "-");
        line += ", id " + (p.documentId == LogPlace::NoId ? "-" : std::to_string(p.documentId));
        line += ", stub " + std::string(p.stub ? p.stub : "-");
        line += ", stage " + std::string(p.stage ? p.stage : "-");
        line += ", line " + std::to_string(p.line);
        line += ", byte " + (p.byte == LogPlace::NoByte ? "-" : std::to_string(p.byte));
        line += ", restates " + std::to_string(p.restates);
        for (const ShaderLogLine& message : one.shaderLog) {
            line += ", " + std::to_string(message.line) + ": " + std::string(message.text);
        }
        return line;
    };
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(text(seen[0]),
              "outer: places 1, node outer, id 7, stub a/b, stage -, line 3, byte 40, restates 0");
    EXPECT_EQ(text(seen[1]), "inner: places 3, node inner, id 7, stub a/b, stage fragment, line 9, byte 40, "
                             "restates 1, 12: error: `x' undeclared, 14: error: type mismatch");
    EXPECT_EQ(text(seen[2]), "outside: places 0, node -, id -, stub -, stage -, line 0, byte -, restates 0");
}

TEST(Logger, SinksAreASet) {
    int calls = 0;
    // A captureless lambda converts to the plain function pointer LogSink needs.
    auto count = [](void* target, const LogRecord&) {
        ++*static_cast<int*>(target);
    };
    LogSink sink{&calls, count};
    Logger::Instance().AddSink(sink);
    // Adding the same target and function again is ignored, so the one message below counts once.
    Logger::Instance().AddSink(sink);
    LOG_INFO("once");
    Logger::Instance().RemoveSink(sink);
    // Logged after removal, so the count stays 1.
    LOG_INFO("not seen");
    EXPECT_EQ(calls, 1);
}
