#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The names of the files in folder that were closed after writing while
// write ran, every close in the order the kernel saw them (a file written
// twice is named twice). Observes the engine from outside, through the
// system's file notifications; fails the current test when the folder cannot
// be watched.
std::vector<std::string> FilesClosedInOrder(const std::filesystem::path& folder, const std::function<void()>& write);
