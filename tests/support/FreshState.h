#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The suite runs many cases in one process (see TestMain.cpp), sharing the GL
// context and the engine's device. After each case this listener puts back
// what a case may change in process-wide state, so that the next case starts
// as it would in a process of its own: the environment, the working folder,
// the frame loop's running flag, the passes' last-good-program mode, the
// profiler hooks, the GL error log, the engine program set and shader
// library, and the device's cached state and GL bindings. What it cannot put
// back (a time callback left behind, whose target may be gone) fails the
// case that left it.
class FreshStateListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::vector<std::string> environment;
    std::filesystem::path folder;
    size_t timeCallbacks = 0;
};
