#pragma once

#include "support/ChildProcess.h"

#include <string>
#include <vector>

// Small programs inside the suite's own binary, for cases that need a
// process of their own on every system (no fork there): a test file defines
// one with a static TestHelper, and a case runs it with HelperOptions. The
// suite's main runs the helper instead of the tests when its first argument
// is HelperFlag.
using HelperMain = int (*)(const std::vector<std::string>& arguments);

struct TestHelper {
    TestHelper(const char* name, HelperMain main);
};

constexpr const char* HelperFlag = "--lumo-test-helper";

// What RunChildProcess (or Platform::ChildProcess) needs to run helper name
// with the arguments: this binary, HelperFlag, the name, the arguments.
std::string HelperProgram();
std::vector<std::string> HelperArguments(const std::string& name, const std::vector<std::string>& arguments);

// Called by main: remembers the binary's path; when argv asks for a helper,
// runs it and returns true with its exit code in exitCode.
bool RunHelperIfAsked(int argc, char** argv, int& exitCode);
