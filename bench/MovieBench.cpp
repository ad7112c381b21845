// A movie of many clips, loaded as the player loads a demo: the document is
// read and the movie's length taken, which sorts its tracks.
// - BM_LoadMovie: N "Clip" nodes on eight tracks, each showing one shared
//   "Scene" and reading its "Clip Length" from one "Float", held by a "Movie"
//   listed before them, so every connection of a clip and of its inputs
//   reports a change to a movie that already holds clips. Clips per second
//   stay level as N grows; a load that sorted the tracks once per change
//   grew with N squared.
#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "timeline/MovieNode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::string MakeMovieDocument(int count) {
    std::string text =
        "{\"nodes\": [\n{\"node\": \"Movie\", \"id\": 3, \"slots\": {\"clips\": {\"connect\": [";
    for (int i = 0; i < count; ++i) {
        text += std::to_string(10 + i);
        text += i + 1 < count ? ", " : "";
    }
    text += "]}}},\n{\"node\": \"Properties\", \"id\": 2},\n{\"node\": \"Scene\", \"id\": 4},\n"
            "{\"node\": \"Float\", \"id\": 5, \"value\": 2.0},\n";
    for (int i = 0; i < count; ++i) {
        // Start times in a scrambled order, so the sort has work to do.
        text += "{\"node\": \"Clip\", \"id\": " + std::to_string(10 + i) +
                ", \"slots\": {\"scene\": {\"connect\": 4}, \"Start time\": {\"default\": " +
                std::to_string(i * 7919 % count) + "}, \"Clip Length\": {\"connect\": 5, \"default\": 1}, " +
                "\"Track\": {\"default\": " + std::to_string(i % MovieNode::TrackCount) + "}}},\n";
    }
    text += "{\"node\": \"Document\", \"id\": 1, \"slots\": {\"properties\": {\"connect\": 2}, "
            "\"movie\": {\"connect\": 3}}}\n]}";
    return text;
}

void BM_LoadMovie(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = MakeMovieDocument(count);
    for (auto _ : state) {
        std::shared_ptr<Document> root = LoadDocument(text);
        auto movie = std::dynamic_pointer_cast<MovieNode>(root ? root->movie.GetNode() : nullptr);
        benchmark::DoNotOptimize(movie ? movie->GetLength() : 0.0f);
        state.PauseTiming();
        root.reset();
        movie.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadMovie)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
