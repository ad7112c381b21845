// Document loading: a generated document of operator nodes wired in groups,
// roughly the shape an authoring tool writes.
#include "document/LoadDocument.h"
#include "system/Logger.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string MakeDocument(int count) {
    std::string text = "{\"nodes\": [\n";
    for (int i = 1; i <= count; ++i) {
        text += "{\"node\": \"MAdd\", \"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i) +
                "\", \"position\": {\"x\": 10.5, \"y\": 20.25}, \"slots\": {\"B\": {\"default\": 0.5}";
        if (i % 8 != 1) {
            text += ", \"A\": {\"connect\": " + std::to_string(i - 1) + ", \"default\": 0}";
        }
        text += "}},\n";
    }
    text += "{\"node\": \"Graph\", \"id\": 0, \"slots\": {\"nodes\": {\"connect\": [";
    for (int i = 1; i <= count; ++i) {
        text += std::to_string(i) + (i < count ? ", " : "");
    }
    text += "]}}},\n{\"node\": \"Properties\", \"id\": -1},\n";
    text += "{\"node\": \"Document\", \"id\": -2, \"slots\": {\"graphs\": {\"connect\": [0]}, "
            "\"properties\": {\"connect\": -1}}}\n]}";
    return text;
}

void BM_LoadDocument(benchmark::State& state) {
    std::string text = MakeDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = LoadDocument(text);
        benchmark::DoNotOptimize(document.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadDocument)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
