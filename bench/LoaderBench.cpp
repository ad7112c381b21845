// Document loading and the graph it builds, at document sizes from a thousand
// to tens of thousands of nodes:
// - BM_LoadDocument: operator nodes wired in groups, roughly what an authoring
//   tool writes.
// - BM_LoadShape: one generated document per shape and size. Reported per
//   node, against a bare rapidjson parse of the same text (xParse) and a bare
//   in-place parse of a copy of it, the copy included (xInsitu), with the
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
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "nodes/GlobalTimeNode.h"
#include "timeline/MovieFrame.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <ctime>
#include <fstream>
#include <iterator>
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
    // chain that is already wired, and its change travels down all of it
    // (the listing order is kept), so the load grows with N squared.
    ChainBottomUp,
    // The chain listed source first, but after the "Graph" that holds it, so
    // every node is already in use when its input is connected.
    GraphFirst,
    // N "Float" constants and the one multi slot that holds them all.
    WideMulti,
    // One "Global Time" read by N "Float To Float" nodes.
    FanOut,
    // What a production holds, in groups of ten: constants, a spline with
    // keys, operators that read it and leave some slots at their defaults, a
    // ghost of one of them, and a camera with most of its slots untouched.
    Mix,
};

const char* const ShapeNames[] = {"chain top-down", "chain bottom-up", "graph first",
                                  "wide multi",     "fan-out",         "realistic mix"};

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

// One group of the realistic mix: ten node objects from first + 1 on, reading
// the "Global Time" time. Each node's slots are listed as an authoring tool
// writes them: connected slots with their default, and the defaults the
// author changed; every other slot is left out.
void AppendMixGroup(std::string& text, int first, int time) {
    auto id = [first](int k) {
        return std::to_string(first + k);
    };
    AppendNodeHead(text, "Float", first + 1);
    text += ", \"value\": 1.5},\n";
    AppendNodeHead(text, "Vec3", first + 2);
    text += ", \"value\": {\"x\": 0.02, \"y\": 0.035, \"z\": 0.06}},\n";
    AppendNodeHead(text, "Float Spline", first + 3);
    text +=
        ", \"slots\": {\"Beat spike enabled\": {\"default\": 1.0}, \"Beat spike length\": {\"default\": "
        "0.4}}, \"base\": [{\"time\": 0.0, \"value\": 1.0, \"autotangent\": true, \"breakpoint\": false, "
        "\"linear\": false}, {\"time\": 4.0, \"value\": 3.0, \"autotangent\": true, \"breakpoint\": false, "
        "\"linear\": false}, {\"time\": 8.0, \"value\": 0.5, \"autotangent\": false, \"breakpoint\": false, "
        "\"linear\": true}]},\n";
    AppendNodeHead(text, "MAdd", first + 4);
    text += ", \"slots\": {\"A\": {\"connect\": " + std::to_string(time) +
            ", \"default\": 0.0}, \"B\": {\"default\": 0.35}, \"C\": {\"connect\": " + id(3) +
            ", \"default\": 0.0}}},\n";
    // The ghost at first + 6 copies this node with "X" exposed.
    AppendNodeHead(text, "Floats To Vec3", first + 5);
    text += ", \"slots\": {\"X\": {\"ghost\": true, \"default\": 5.0}, \"Y\": {\"connect\": " + id(4) +
            ", \"default\": 0.0}, \"Z\": {\"default\": 0.0}}},\n";
    AppendNodeHead(text, "ghost", first + 6);
    text += ", \"slots\": {\"Original\": {\"connect\": " + id(5) + "}, \"X\": {\"connect\": " + id(1) +
            ", \"default\": 0.0}}},\n";
    AppendNodeHead(text, "Floats To Vec4", first + 7);
    text +=
        ", \"slots\": {\"X\": {\"connect\": " + id(3) + ", \"default\": 0.0}, \"W\": {\"default\": 1.0}}},\n";
    AppendNodeHead(text, "Float To Float", first + 8);
    text += ", \"slots\": {\"X\": {\"connect\": " + id(4) + ", \"default\": 0.0}}},\n";
    AppendNodeHead(text, "Floats To Vec3", first + 9);
    text +=
        ", \"slots\": {\"X\": {\"connect\": " + id(8) + ", \"default\": 0.0}, \"Y\": {\"default\": 1.0}}},\n";
    AppendNodeHead(text, "Camera", first + 10);
    text += ", \"slots\": {\"Distance\": {\"connect\": " + id(4) +
            ", \"default\": 0.0}, \"Orientation\": "
            "{\"connect\": " +
            id(6) +
            ", \"default\": {\"x\": 0.0, \"y\": 0.0, \"z\": 0.0}}, \"Far Z\": "
            "{\"default\": 60.0}}},\n";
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
    case Mix:
        AppendNodeHead(text, "Global Time", timeId);
        text += "},\n";
        // Whole groups: count is rounded down to a multiple of ten.
        for (int first = 0; first + 10 <= count; first += 10) {
            AppendMixGroup(text, first, timeId);
        }
        AppendGraph(text, count / 10 * 10, timeId);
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

// The load's thread CPU time (the benchmark's own time) and, as counters, per
// node, against a bare DOM parse of the same text (the default mode, and in
// place in a copy as the loader parses), the release of the loaded
// graph per node, and the heap the load needs at its peak and keeps
// afterwards, per byte of text, with the blocks the graph keeps per node.
void MeasureLoad(benchmark::State& state, const std::string& text, int count) {
    if (AllocationCounter::Available()) {
        int64_t peak = 0;
        int64_t retained = 0;
        int64_t blocks = 0;
        std::shared_ptr<Document> root;
        {
            AllocationCounter::Scope heap;
            root = LoadDocument(text);
            peak = heap.Peak();
            retained = heap.Retained();
            blocks = heap.RetainedBlocks();
        }
        const auto textBytes = static_cast<double>(text.size());
        state.counters["peak/text"] = static_cast<double>(peak) / textBytes;
        state.counters["graph/text"] = static_cast<double>(retained) / textBytes;
        state.counters["text B/node"] = textBytes / static_cast<double>(count);
        state.counters["graph B/node"] = static_cast<double>(retained) / static_cast<double>(count);
        state.counters["blocks/node"] = static_cast<double>(blocks) / static_cast<double>(count);
    }

    double parseSeconds = 0.0;
    double insituSeconds = 0.0;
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

        // The loader's own parse mode: a copy of the text parsed in place.
        start = ThreadSeconds();
        {
            std::string copy = text;
            rapidjson::Document dom;
            dom.ParseInsitu(copy.data());
            benchmark::DoNotOptimize(dom.IsObject());
        }
        insituSeconds += ThreadSeconds() - start;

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
    state.counters["xInsitu"] = loadSeconds / insituSeconds;
    state.counters["release ns/node"] = releaseSeconds * perNode;
}

void BM_LoadShape(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    state.SetLabel(ShapeNames[shape]);
    MeasureLoad(state, MakeShapeDocument(shape, count), shape == Mix ? count / 10 * 10 : count);
}

void LoadShapeArgs(benchmark::internal::Benchmark* bench) {
    for (int64_t shape : {ChainTopDown, ChainBottomUp, GraphFirst, WideMulti, FanOut, Mix}) {
        // The sink-first chain costs N squared messages: 64 000 would take
        // minutes per load.
        const int64_t largest = shape == ChainBottomUp ? 16000 : 64000;
        for (int64_t count = 1000; count <= largest; count *= 2) {
            bench->Args({shape, count});
        }
    }
}
BENCHMARK(BM_LoadShape)
    ->Apply(LoadShapeArgs)
    ->ArgNames({"shape", "nodes"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The example production's document. Most of its text is embedded payloads
// (a mesh's vertices, textures in base64), so its ratios say less about the
// graph than the mix does.
void BM_LoadExample(benchmark::State& state) {
    std::ifstream file(LUMO_SOURCE_DIR "/examples/demo/demo.lumo", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (!dom.IsObject() || !dom.HasMember("nodes") || !dom["nodes"].IsArray()) {
        state.SkipWithError("the example document was not found");
        return;
    }
    MeasureLoad(state, text, static_cast<int>(dom["nodes"].Size()));
}
BENCHMARK(BM_LoadExample)->UseManualTime()->Unit(benchmark::kMillisecond);

// What one more node of each class of the realistic mix keeps on the heap,
// made by its class as the loader makes it: bytes and blocks.
void BM_NodeBytes(benchmark::State& state) {
    static const char* const classes[] = {"Float",          "Vec3",           "Float Spline",   "MAdd",
                                          "Floats To Vec3", "Floats To Vec4", "Float To Float", "Camera"};
    const char* className = classes[state.range(0)];
    state.SetLabel(className);
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName(className);
    if (!nodeClass) {
        state.SkipWithError("no such class");
        return;
    }
    for (auto _ : state) {
        std::shared_ptr<Node> node = nodeClass->Create();
        benchmark::DoNotOptimize(node.get());
    }
    if (AllocationCounter::Available()) {
        // Held so that what every node of the class shares (the slot names)
        // stays out of the figures.
        std::shared_ptr<Node> first = nodeClass->Create();
        int64_t bytes = 0;
        int64_t blocks = 0;
        std::shared_ptr<Node> node;
        {
            AllocationCounter::Scope heap;
            node = nodeClass->Create();
            bytes = heap.Retained();
            blocks = heap.RetainedBlocks();
        }
        state.counters["bytes"] = static_cast<double>(bytes);
        state.counters["blocks"] = static_cast<double>(blocks);
    }
}
BENCHMARK(BM_NodeBytes)->DenseRange(0, 7)->ArgName("class")->Unit(benchmark::kNanosecond);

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
