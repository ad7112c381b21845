/*
 * Makes temporary folders and files named with a random six-character ending, and makes named
 * pipes by running the mkfifo program. Each maker tries up to 100 random names under the system
 * temporary folder. It relies on creation refusing an existing name, so a returned path is one it
 * made; any failure gives an empty path.
 */
#include "support/TemporaryFolder.h"

#include "support/ChildProcess.h"

#include <cstdio>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string RandomEnding() {
    // Seeded once from random_device and shared by all calls, so successive endings differ.
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // sizeof Letters counts the terminating zero, so the last valid index is sizeof - 2, here 61
    // of the 62 characters.
    std::uniform_int_distribution<size_t> pick(0, sizeof Letters - 2);
    std::string ending(6, 'a');
    for (char& c : ending) {
        c = Letters[pick(generator)];
    }
    return ending;
}

} // namespace

fs::path MakeTemporaryFolder(const std::string& prefix) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        const fs::path folder = base / (prefix + "-" + RandomEnding());
        // create_directory is false, without an error, for a name taken.
        if (fs::create_directory(folder, error)) {
            return folder;
        }
    }
    return fs::path();
}

fs::path MakeTemporaryFile(const std::string& prefix) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        const fs::path file = base / (prefix + "-" + RandomEnding());
        // "x": made here, never one that exists (C++ has no exclusive open).
        if (std::FILE* made = std::fopen(file.string().c_str(), "wx")) {
            std::fclose(made);
            return file;
        }
        // A failed open with the name already taken tries another name. Any other failure, such as
        // a missing temporary folder, ends the loop.
        if (fs::exists(file, error)) {
            continue;
        }
        break;
    }
    return fs::path();
}

bool MakeNamedPipe(const fs::path& path) {
    ChildProcessOptions options;
    options.program = "/usr/bin/mkfifo";
    options.arguments = {"-m", "0644", path.string()};
    // Mode 0644 is passed to the program; success means an exit code of zero.
    return RunChildProcess(options).exitCode == 0;
}
