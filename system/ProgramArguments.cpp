/*
 * Builds the UTF-8 argument vector a program's main works with. SplitWindowsCommandLine reads a
 * UTF-16 command line the way the C runtime does. The constructor uses that split on Windows when
 * it yields as many arguments as argc; otherwise it takes argv as given. It then keeps char
 * pointers into its own strings so Values() can stand in for argv.
 */
#include "system/ProgramArguments.h"

#include "system/Utf16.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Only space and tab separate arguments; other whitespace stays inside an argument.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

} // namespace

std::vector<std::string> SplitWindowsCommandLine(std::u16string_view line) {
    std::vector<std::string> arguments;
    size_t at = 0;
    // The program's name: no backslash rules apply to it.
    std::u16string name;
    // A quoted name with no closing quote runs to the end of the line.
    if (at < line.size() && line[at] == u'"') {
        ++at;
        while (at < line.size() && line[at] != u'"') {
            name.push_back(line[at++]);
        }
        if (at < line.size()) {
            ++at;
        }
    } else {
        while (at < line.size() && !IsBlank(line[at])) {
            name.push_back(line[at++]);
        }
    }
    // Always pushed, so an empty line still yields one empty name.
    arguments.push_back(System::Utf8FromUtf16(name));

    for (;;) {
        while (at < line.size() && IsBlank(line[at])) {
            ++at;
        }
        if (at >= line.size()) {
            break;
        }
        std::u16string argument;
        bool quoted = false;
        // Each argument is built by scanning until a blank met outside quotes. An empty pair of
        // quotes still enters this loop and yields an empty argument.
        while (at < line.size() && (quoted || !IsBlank(line[at]))) {
            if (line[at] == u'\\') {
                size_t backslashes = 0;
                while (at < line.size() && line[at] == u'\\') {
                    ++backslashes;
                    ++at;
                }
                if (at < line.size() && line[at] == u'"') {
                    // Three backslashes then a quote append one backslash and a literal quote; two
                    // append one backslash and leave the quote to toggle quoting below.
                    argument.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back(u'"');
                        ++at;
                    }
                } else {
                    argument.append(backslashes, u'\\');
                }
                continue;
            }
            if (line[at] == u'"') {
                // Inside quotes, a doubled quote adds one quote and the argument stays quoted.
                if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
                    argument.push_back(u'"');
                    at += 2;
                    continue;
                }
                quoted = !quoted;
                ++at;
                continue;
            }
            argument.push_back(line[at++]);
        }
        arguments.push_back(System::Utf8FromUtf16(argument));
    }
    return arguments;
}

ProgramArguments::ProgramArguments(int argc, char** argv) {
#ifdef _WIN32
    const wchar_t* line = GetCommandLineW();
    const std::wstring_view wide(line ? line : L"");
    // On Windows wchar_t holds UTF-16 units, so the copy is element by element.
    values = SplitWindowsCommandLine(std::u16string(wide.begin(), wide.end()));
    // The runtime's own count is kept: both read the same line.
    if (static_cast<int>(values.size()) != argc) {
        values.assign(argv, argv + argc);
    }
#else
    values.assign(argv, argv + argc);
#endif
    // The pointers point into values, which is never changed afterward, so they stay valid while
    // this object lives.
    for (std::string& value : values) {
        pointers.push_back(value.data());
    }
    // The trailing null matches argv[argc]; Count subtracts it.
    pointers.push_back(nullptr);
}
