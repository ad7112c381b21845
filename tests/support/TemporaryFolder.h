#pragma once

#include <filesystem>
#include <string>

// A new folder of its own in the system's temporary folder, named prefix and
// a random ending (as mkdtemp makes one, on every system); empty when none
// can be made. The caller removes it.
std::filesystem::path MakeTemporaryFolder(const std::string& prefix);

// A new empty file there, likewise (as mkstemp makes one, closed).
std::filesystem::path MakeTemporaryFile(const std::string& prefix);

// Makes a named pipe (a FIFO) by running mkfifo(1): for the cases that stay
// on Linux. False when it cannot.
bool MakeNamedPipe(const std::filesystem::path& path);
