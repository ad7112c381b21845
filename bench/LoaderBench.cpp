// Document loading and the graph it builds, at document sizes from a thousand
// to tens of thousands of nodes:
// - BM_LoadDocument: operator nodes wired in groups, roughly what an authoring
//   tool writes.
// - BM_LoadShape: one generated document per shape and size. Reported per
//   node, against a bare rapidjson parse of the same text (xParse), with the
//   load's peak heap use and the heap the loaded graph keeps, both per byte of
//   text (peak/text, graph/text), and the cost of releasing the graph.
// - BM_FanOutFrame: one "Global Time" feeding N operators; a frame sets the
//   time and reads every operator.
// - BM_StaticFrame: a document of 10 000 nodes that nothing animates; a frame
//   runs the time callbacks and pulls every node, counting the nodes that had
//   to evaluate again (expected 0).
#include "AllocationCounter.h"

#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/ValueNode.h"
#include "nodes/GlobalTimeNode.h"
#include "timeline/MovieFrame.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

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

// How the generated documents list and wire their N nodes. Every document ends
// with a "Graph" holding all N (unless it comes first), a "Properties" and the
// "Document" root.
enum Shape : int64_t {
    // "Float To Float" nodes, each reading the one before; listed source first.
    ChainTopDown,
    // The same chain listed sink first: each connection feeds a part of the
    // chain that is already wired.
    ChainBottomUp,
    // The chain listed source first, but after the "Graph" that holds it, so
    // every node is already in use when its input is connected.
    GraphFirst,
    // N "Float" constants and the one multi slot that holds them all.
    WideMulti,
    // One "Global Time" read by N "Float To Float" nodes.
    FanOut,
};

const char* const ShapeNames[] = {"chain top-down", "chain bottom-up", "graph first", "wide multi",
                                  "fan-out"};

// The common members of a node object, as an authoring tool writes them.
void AppendNodeHead(std::string& text, const char* className, int id) {
    text += "{\"node\": \"";
    text += className;
    text += "\", \"id\": ";
    text += std::to_string(id);
    text += ", \"name\": \"n";
    text += std::to_string(id);
    text += "\", \"position\": {\"x\": ";
    text += std::to_string(id % 97 * 10);
    text += ".5, \"y\": 20.25}";
}

void AppendLink(std::string& text, int id, int input) {
    AppendNodeHead(text, "Float To Float", id);
    if (input != 0) {
        text += ", \"slots\": {\"X\": {\"connect\": " + std::to_string(input) + ", \"default\": 0}}";
    }
    text += "},\n";
}

void AppendGraph(std::string& text, int count, int extra) {
    text += "{\"node\": \"Graph\", \"id\": 0, \"slots\": {\"nodes\": {\"connect\": [";
    if (extra != 0) {
        text += std::to_string(extra) + ", ";
    }
    for (int i = 1; i <= count; ++i) {
        text += std::to_string(i);
        text += i < count ? ", " : "";
    }
    text += "]}}},\n";
}

std::string MakeShapeDocument(Shape shape, int count) {
    std::string text = "{\"nodes\": [\n";
    const int timeId = count + 1;
    switch (shape) {
    case ChainTopDown:
        for (int i = 1; i <= count; ++i) {
            AppendLink(text, i, i - 1);
        }
        AppendGraph(text, count, 0);
        break;
    case ChainBottomUp:
        for (int i = count; i >= 1; --i) {
            AppendLink(text, i, i - 1);
        }
        AppendGraph(text, count, 0);
        break;
    case GraphFirst:
        AppendGraph(text, count, 0);
        for (int i = 1; i <= count; ++i) {
            AppendLink(text, i, i - 1);
        }
        break;
    case WideMulti:
        for (int i = 1; i <= count; ++i) {
            AppendNodeHead(text, "Float", i);
            text += ", \"value\": " + std::to_string(i) + "},\n";
        }
        AppendGraph(text, count, 0);
        break;
    case FanOut:
        AppendNodeHead(text, "Global Time", timeId);
        text += "},\n";
        for (int i = 1; i <= count; ++i) {
            AppendLink(text, i, timeId);
        }
        AppendGraph(text, count, timeId);
        break;
    }
    text += "{\"node\": \"Properties\", \"id\": -1},\n";
    text += "{\"node\": \"Document\", \"id\": -2, \"slots\": {\"graphs\": {\"connect\": [0]}, "
            "\"properties\": {\"connect\": -1}}}\n]}";
    return text;
}

// The CPU time of this thread: the machine the figures come from runs other
// work beside the benchmark, and time spent waiting for a core is not the
// load's.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The load's thread CPU time (the benchmark's own time) and, as counters, per node, against
// a bare DOM parse of the same text, the release of the loaded graph per node,
// and the heap the load needs at its peak and keeps afterwards, per byte of text.
void BM_LoadShape(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const std::string text = MakeShapeDocument(shape, count);
    state.SetLabel(ShapeNames[shape]);

    if (AllocationCounter::Available()) {
        AllocationCounter::Scope heap;
        std::shared_ptr<Document> root = LoadDocument(text);
        state.counters["peak/text"] = static_cast<double>(heap.Peak()) / static_cast<double>(text.size());
        state.counters["graph/text"] =
            static_cast<double>(heap.Retained()) / static_cast<double>(text.size());
    }

    double parseSeconds = 0.0;
    double loadSeconds = 0.0;
    double releaseSeconds = 0.0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        {
            rapidjson::Document dom;
            dom.Parse(text.data(), text.size());
            benchmark::DoNotOptimize(dom.IsObject());
        }
        parseSeconds += ThreadSeconds() - start;

        start = ThreadSeconds();
        std::shared_ptr<Document> root = LoadDocument(text);
        const double load = ThreadSeconds() - start;
        benchmark::DoNotOptimize(root.get());
        loadSeconds += load;
        state.SetIterationTime(load);

        start = ThreadSeconds();
        root.reset();
        releaseSeconds += ThreadSeconds() - start;
    }
    const double perNode = 1e9 / static_cast<double>(count) / static_cast<double>(state.iterations());
    state.counters["ns/node"] = loadSeconds * perNode;
    state.counters["xParse"] = loadSeconds / parseSeconds;
    state.counters["release ns/node"] = releaseSeconds * perNode;
}

void LoadShapeArgs(benchmark::internal::Benchmark* bench) {
    for (int64_t shape : {ChainTopDown, ChainBottomUp, GraphFirst, WideMulti, FanOut}) {
        for (int64_t count = 1000; count <= 64000; count *= 2) {
            bench->Args({shape, count});
        }
    }
}
BENCHMARK(BM_LoadShape)
    ->Apply(LoadShapeArgs)
    ->ArgNames({"shape", "nodes"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Every node the root reaches, inputs first.
std::vector<std::shared_ptr<Node>> Collect(const std::shared_ptr<Document>& root) {
    std::vector<std::shared_ptr<Node>> nodes;
    if (root) {
        CollectNodes(root, nodes);
    }
    return nodes;
}

void BM_FanOutFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::shared_ptr<Document> root = LoadDocument(MakeShapeDocument(FanOut, count));
    std::vector<ValueNode<float>*> readers;
    for (const std::shared_ptr<Node>& node : Collect(root)) {
        auto* reader = dynamic_cast<ValueNode<float>*>(node.get());
        if (reader && !dynamic_cast<GlobalTimeNode*>(reader)) {
            readers.push_back(reader);
        }
    }
    if (readers.size() != static_cast<size_t>(count)) {
        state.SkipWithError("the fan-out document did not load");
        return;
    }
    float beat = 0.0f;
    for (auto _ : state) {
        beat += 0.25f;
        RunFrame(beat, [&] {
            for (ValueNode<float>* reader : readers) {
                benchmark::DoNotOptimize(*reader->GetValue());
            }
        });
    }
    state.counters["per dependant"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FanOutFrame)->RangeMultiplier(2)->Range(1000, 64000)->Unit(benchmark::kMicrosecond);

// 10 000 nodes of the kinds a still scene is made of: constants, operators
// reading them, splines with keys, all held by one graph.
std::string MakeStaticDocument() {
    constexpr int groups = 1000;
    std::string text = "{\"nodes\": [\n";
    int id = 0;
    std::vector<int> all;
    auto head = [&](const char* className) {
        AppendNodeHead(text, className, ++id);
        all.push_back(id);
        return id;
    };
    for (int g = 0; g < groups; ++g) {
        int a = head("Float");
        text += ", \"value\": 1.5},\n";
        int b = head("Float");
        text += ", \"value\": 2.5},\n";
        int v = head("Vec3");
        text += ", \"value\": {\"x\": 1, \"y\": 2, \"z\": 3}},\n";
        int spline = head("Float Spline");
        text +=
            ", \"base\": [{\"time\": 0, \"value\": 1, \"autotangent\": true, \"breakpoint\": false, "
            "\"linear\": false}, {\"time\": 4, \"value\": 3, \"autotangent\": true, \"breakpoint\": false, "
            "\"linear\": false}]},\n";
        int madd = head("MAdd");
        text += ", \"slots\": {\"A\": {\"connect\": " + std::to_string(a) +
                ", \"default\": 1}, \"B\": {\"connect\": " + std::to_string(b) +
                ", \"default\": 1}, \"C\": {\"connect\": " + std::to_string(spline) +
                ", \"default\": 0}}},\n";
        int pass = head("Float To Float");
        text += ", \"slots\": {\"X\": {\"connect\": " + std::to_string(madd) + ", \"default\": 0}}},\n";
        head("Floats To Vec3");
        text += ", \"slots\": {\"X\": {\"connect\": " + std::to_string(pass) +
                ", \"default\": 0}, \"Y\": {\"connect\": " + std::to_string(a) +
                ", \"default\": 0}, \"Z\": {\"default\": 4}}},\n";
        head("Floats To Vec4");
        text += ", \"slots\": {\"X\": {\"connect\": " + std::to_string(madd) +
                ", \"default\": 0}, \"W\": {\"connect\": " + std::to_string(b) + ", \"default\": 1}}},\n";
        head("Vec4");
        text += ", \"value\": {\"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1}},\n";
        head("Float To Float");
        text += ", \"slots\": {\"X\": {\"connect\": " + std::to_string(pass) + ", \"default\": 0}}},\n";
        (void)v;
    }
    text += "{\"node\": \"Graph\", \"id\": 0, \"slots\": {\"nodes\": {\"connect\": [";
    for (size_t i = 0; i < all.size(); ++i) {
        text += std::to_string(all[i]) + (i + 1 < all.size() ? ", " : "");
    }
    text += "]}}},\n{\"node\": \"Properties\", \"id\": -1},\n";
    text += "{\"node\": \"Document\", \"id\": -2, \"slots\": {\"graphs\": {\"connect\": [0]}, "
            "\"properties\": {\"connect\": -1}}}\n]}";
    return text;
}

void BM_StaticFrame(benchmark::State& state) {
    std::shared_ptr<Document> root = LoadDocument(MakeStaticDocument());
    std::vector<std::shared_ptr<Node>> nodes = Collect(root);
    // Loaded, then brought up to date once, as the player does before its first frame.
    for (const std::shared_ptr<Node>& node : nodes) {
        node->Update();
    }
    int64_t evaluations = 0;
    float beat = 0.0f;
    for (auto _ : state) {
        beat += 0.25f;
        RunFrame(beat, [&] {
            for (const std::shared_ptr<Node>& node : nodes) {
                // Inputs come before their users, so a node found unevaluated
                // here is one this frame's pull has to operate again.
                if (!node->IsEvaluated() && node->IsComplete()) {
                    ++evaluations;
                }
                node->Update();
            }
        });
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
    state.counters["evaluations/frame"] =
        static_cast<double>(evaluations) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_StaticFrame)->Unit(benchmark::kMicrosecond);

} // namespace
