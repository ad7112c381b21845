/*
 * Keeps a registry of helper entry points by name, filled by static TestHelper objects before main
 * runs. RunHelperIfAsked, which main calls first, also records the binary's absolute path.
 * HelperProgram and HelperArguments then build a command line that re-enters this binary as one
 * named helper.
 */
#include "support/TestHelper.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace {

// A function-local static, so registration from static objects in other files works whatever their
// initialisation order.
std::map<std::string, HelperMain>& Helpers() {
    static std::map<std::string, HelperMain> helpers;
    return helpers;
}

std::string& Binary() {
    static std::string binary;
    return binary;
}

} // namespace

TestHelper::TestHelper(const char* name, HelperMain main) {
    // A second helper with the same name replaces the first.
    Helpers()[name] = main;
}

std::string HelperProgram() {
    return Binary();
}

std::vector<std::string> HelperArguments(const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {HelperFlag, name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

bool RunHelperIfAsked(int argc, char** argv, int& exitCode) {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::absolute(argv[0], error);
    // Recorded before the helper check, so HelperProgram is set in ordinary test runs too. If
    // absolute fails, the raw argv[0] is kept.
    Binary() = error ? std::string(argv[0]) : binary.string();
    if (argc < 3 || std::string(argv[1]) != HelperFlag) {
        return false;
    }
    const auto helper = Helpers().find(argv[2]);
    if (helper == Helpers().end()) {
        std::fprintf(stderr, "no test helper %s\n", argv[2]);
        // An unknown name exits with 2, and returning true still keeps the tests from running.
        exitCode = 2;
        return true;
    }
    exitCode = helper->second(std::vector<std::string>(argv + 3, argv + argc));
    return true;
}
