// The stub tokenizer and analyzer on any text.

#include "shaders/StubAnalyzer.h"
#include "shaders/StubTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Shaders::TokenLine& line : Shaders::Tokenize(text)) {
        for (const Shaders::Token& token : line.tokens) {
            // Every token must lie inside the text it came from.
            std::string_view value = token.Value(text);
            if (value.data() < text.data() || value.data() + value.size() > text.data() + text.size()) {
                __builtin_trap();
            }
        }
    }
    StubAnalyzer::FromText(text);
    return 0;
}
