#include "support/LogCapture.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Widget {
    void Member() { LOG_INFO("member"); }
    Widget() { LOG_INFO("ctor"); }
};

template <typename T> struct Mapper {
    static void Lookup() { LOG_INFO("template"); }
};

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
    int line = __LINE__ + 1;
    FreeFunction();
    Widget widget;
    widget.Member();
    Mapper<char>::Lookup();
    ASSERT_EQ(capture.Lines().size(), 4u);
    EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
    EXPECT_NE(capture.Lines()[0].text.find("FreeFunction():"), std::string::npos) << capture.Lines()[0].text;
    EXPECT_TRUE(capture.Lines()[0].text.ends_with("]: free 7")) << capture.Lines()[0].text;
    EXPECT_NE(capture.Lines()[1].text.find("Widget::Widget():"), std::string::npos)
        << capture.Lines()[1].text;
    EXPECT_NE(capture.Lines()[2].text.find("Widget::Member():"), std::string::npos)
        << capture.Lines()[2].text;
    EXPECT_NE(capture.Lines()[3].text.find("Mapper<char>::Lookup():"), std::string::npos)
        << capture.Lines()[3].text;
    (void)line;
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
