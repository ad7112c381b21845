/*
 * Tests that SplitWindowsCommandLine turns a UTF-16 Windows command line into UTF-8 arguments,
 * following the runtime's quote and backslash rules, and that ProgramArguments keeps main's own
 * argv on Linux.
 */
#include "system/ProgramArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The programs read their Windows command line themselves (main's own
// arguments are in a code page); these are the C runtime's rules, which
// every program that starts them quotes by.
TEST(ProgramArguments, WindowsCommandLinesSplitAsTheRuntimeSplitsThem) {
    struct Case {
        std::u16string line;
        std::vector<std::string> arguments;
    };
    // Backslashes are literal unless a quote follows them. Before a quote, 2n backslashes give n
    // and the quote toggles quoting, as in "c\\" giving c\; 2n+1 backslashes give n and a literal
    // quote, as in "a\"b" giving a"b.
    const Case cases[] = {
        {u"lumo-render.exe", {"lumo-render.exe"}},
        {u"\"C:\\Program Files\\lumo\\lumo-render.exe\" demo", {"C:\\Program Files\\lumo\\lumo-render.exe", "demo"}},
        {u"C:\\a\\b.exe  --out\t\"film one.mp4\" ", {"C:\\a\\b.exe", "--out", "film one.mp4"}},
        {u"p a\\\\b C:\\x\\", {"p", "a\\\\b", "C:\\x\\"}},
        {u"p \"a\\\"b\" \"c\\\\\" d", {"p", "a\"b", "c\\", "d"}},
        {u"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {u"p \"\" x", {"p", "", "x"}},
        {u"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {u"p ab\"c d\"e", {"p", "abc de"}},
        {u"p \"unclosed part", {"p", "unclosed part"}},
        {u"p D\u00E9mo\\\u6F22\u5B57.lumo", {"p", "D\xC3\xA9mo\\\xE6\xBC\xA2\xE5\xAD\x97.lumo"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitWindowsCommandLine(c.line), c.arguments) << testing::PrintToString(c.arguments);
    }
}

TEST(ProgramArguments, MainsArgumentsAreKeptOnLinux) {
    std::string program = "lumo-check";
    std::string name = "D\xC3\xA9mo/demo.lumo";
    char* argv[] = {program.data(), name.data(), nullptr};
    // The count excludes the terminating null, which Values() still keeps at index 2.
    ProgramArguments arguments(2, argv);
    ASSERT_EQ(arguments.Count(), 2);
    EXPECT_EQ(std::string(arguments.Values()[0]), program);
    EXPECT_EQ(std::string(arguments.Values()[1]), name);
    EXPECT_EQ(arguments.Values()[2], nullptr);
}
