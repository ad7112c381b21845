#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// What write(FILE*) writes, as text.
template <typename Write> std::string WrittenText(Write write) {
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    write(out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}
