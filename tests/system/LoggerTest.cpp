#include "support/LogCapture.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Widget {
    static constexpr int MemberLine = __LINE__ + 1;
    void Member() { LOG_INFO("member"); }
    static constexpr int ConstructorLine = __LINE__ + 1;
    Widget() { LOG_INFO("ctor"); }
};

template <typename T> struct Mapper {
    static constexpr int LookupLine = __LINE__ + 1;
    static void Lookup() { LOG_INFO("template"); }
};

constexpr int FreeFunctionLine = __LINE__ + 2;
void FreeFunction() {
    LOG_WARNING("free %d", 7);
}

} // namespace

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
        EXPECT_EQ(Log::QualifiedFunctionName(c.signature), c.name) << c.signature;
    }
}

TEST(LogPrefix, MacroNamesTheCallerAndLine) {
    LogCapture capture;
    FreeFunction();
    Widget widget;
    widget.Member();
    Mapper<char>::Lookup();
    // Each line is named after the function the macro stands in and the
    // line of the macro, not of the call.
    const std::string expected[] = {
        "FreeFunction():" + std::to_string(FreeFunctionLine) + "]: free 7",
        "Widget::Widget():" + std::to_string(Widget::ConstructorLine) + "]: ctor",
        "Widget::Member():" + std::to_string(Widget::MemberLine) + "]: member",
        "Mapper<char>::Lookup():" + std::to_string(Mapper<char>::LookupLine) + "]: template",
    };
    ASSERT_EQ(capture.Lines().size(), 4u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(capture.Lines()[i].text.ends_with(expected[i]))
            << capture.Lines()[i].text << " should end with " << expected[i];
    }
}

TEST(LogPrefix, ExactPrefixShape) {
    LogCapture capture;
    int line = __LINE__ + 1;
    LOG_ERROR("Cannot read file: %s", "a.txt");
    ASSERT_EQ(capture.Lines().size(), 1u);
    std::string expected =
        "[LogPrefix_ExactPrefixShape_Test::TestBody():" + std::to_string(line) + "]: Cannot read file: a.txt";
    EXPECT_EQ(capture.Lines()[0].text, expected);
}

TEST(Logger, FormatsDeviceLineWithNewline) {
    LogCapture capture;
    Logger::Instance().Print(LogLevel::Info, L"[WinMain():155]: ", "dev %d: %s\n", 1, "Speakers");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, "[WinMain():155]: dev 1: Speakers\n");
}

TEST(Logger, LongMessagesAreCutToTheBuffer) {
    LogCapture capture;
    std::string huge(70000, 'x');
    Logger::Instance().Print(LogLevel::Info, L"[p():1]: ", "%s", huge.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text.size(), Logger::BufferSize - 1);
    EXPECT_TRUE(capture.Lines()[0].text.starts_with("[p():1]: xxx"));

    capture.Clear();
    std::wstring wideHuge(70000, L'y');
    Logger::Instance().PrintWide(LogLevel::Info, L"[p():2]: ", L"%ls", wideHuge.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text.size(), Logger::BufferSize - 1);
}

TEST(Logger, TextIsNeverAFormat) {
    LogCapture capture;
    LOG_INFO("%s", "100% %s %n sure");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_TRUE(capture.Lines()[0].text.ends_with("]: 100% %s %n sure"));
}

TEST(Logger, WideFormatAndUtf8RoundTrip) {
    LogCapture capture;
    LOG_INFO("name: %s", "caf\xc3\xa9");
    Logger::Instance().PrintWide(LogLevel::Error, L"[x():1]: ", L"Cannot open file for read: %ls",
                                 L"dir/\u00e9.png");
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_TRUE(capture.Lines()[0].text.ends_with("name: caf\xc3\xa9"));
    EXPECT_EQ(capture.Lines()[1].text, "[x():1]: Cannot open file for read: dir/\xc3\xa9.png");
    EXPECT_EQ(capture.Lines()[1].level, LogLevel::Error);
}

TEST(Logger, SinksAreASet) {
    int calls = 0;
    auto count = [](void* target, const LogRecord&) {
        ++*static_cast<int*>(target);
    };
    LogSink sink{&calls, count};
    Logger::Instance().AddSink(sink);
    Logger::Instance().AddSink(sink);
    LOG_INFO("once");
    Logger::Instance().RemoveSink(sink);
    LOG_INFO("not seen");
    EXPECT_EQ(calls, 1);
}
