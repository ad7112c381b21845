// Node graph costs: re-evaluating a chain after a value change (the per-frame
// path of an animated document) and building/dispatching connections.
#include "graph/ValueNode.h"
#include "nodes/MaddNode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times chains of MaddNode, each reading the one before through its "a" slot from one static float
// source. It measures three things: re-reading the chain's end after the source changes, reading
// it when nothing changed, and building the chain. Chain keeps every node in shared_ptrs, so the
// last node is at nodes.back().
struct Chain {
    std::shared_ptr<StaticValueNode<float>> source = std::make_shared<StaticValueNode<float>>();
    std::vector<std::shared_ptr<MaddNode>> nodes;

    explicit Chain(int length) {
        std::shared_ptr<Node> previous = source;
        for (int i = 0; i < length; ++i) {
            auto node = std::make_shared<MaddNode>();
            node->a.Connect(previous);
            nodes.push_back(node);
            previous = node;
        }
    }
};

void BM_ChainReevaluateAfterChange(benchmark::State& state) {
    Chain chain(static_cast<int>(state.range(0)));
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f;
        // t grows by one each iteration, so every SetValue is a new value, and the chain's end is
        // read again after each change.
        chain.source->SetValue(t);
        benchmark::DoNotOptimize(*chain.nodes.back()->GetValue());
    }
    // Items are counted per node, so a 256-long chain run 1000 times reports 256 000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChainReevaluateAfterChange)->Arg(16)->Arg(256)->Arg(4096);

void BM_ChainReadUnchanged(benchmark::State& state) {
    Chain chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(*chain.nodes.back()->GetValue());
    }
}
BENCHMARK(BM_ChainReadUnchanged)->Arg(256);

void BM_BuildChain(benchmark::State& state) {
    for (auto _ : state) {
        Chain chain(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(chain.nodes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildChain)->Arg(256)->Arg(2048);

} // namespace
