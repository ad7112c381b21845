#pragma once

#include "support/SystemFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>

// What write(FILE*) writes, as text (through a temporary file: a memory
// stream is not there on every system).
template <typename Write> std::string WrittenText(Write write) {
    const std::filesystem::path file = MakeTemporaryFile("lumo-written");
    std::string text;
    if (FILE* out = file.empty() ? nullptr : std::fopen(file.string().c_str(), "w+b")) {
        write(out);
        std::fflush(out);
        std::rewind(out);
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(out);
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return text;
}
