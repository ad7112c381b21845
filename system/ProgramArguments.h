#pragma once

#include <string>
#include <string_view>
#include <vector>

// A program's command line as UTF-8, whatever the system hands main: Linux
// passes the bytes as typed; Windows passes main its arguments in the
// machine's code page, which cannot hold every name, so there they are read
// again from the wide command line.
class ProgramArguments {
public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int Count() const { return static_cast<int>(pointers.size()) - 1; }
    // argv as main has it, ending in a null pointer; valid while this lives.
    char** Values() { return pointers.data(); }

private:
    std::vector<std::string> values;
    std::vector<char*> pointers;
};

// Splits a Windows command line into its arguments by the C runtime's
// rules: the program's name ends at its closing quote or the first space;
// then spaces and tabs separate arguments outside quotes, 2n backslashes
// before a quote are n backslashes and the quote opens or closes a quoted
// part, 2n + 1 are n and a literal quote, other backslashes are literal, and
// "" inside a quoted part is a literal quote.
std::vector<std::string> SplitWindowsCommandLine(std::u16string_view line);
