// Mesh generator costs: building the vertex and index arrays on the CPU, and
// a full regeneration through the node (arrays plus upload into the node's
// mesh), each at a typical resolution and at a large one (about 2^24 indices,
// some 190 MB of arrays; the largest allowed take a document's whole memory
// budget and more). The
// regeneration entries need a GL context (run under xvfb-run); without one
// they are skipped.
#include "BenchEngine.h"
#include "gfx/OpenGLAPI.h"
#include "platform/Platform.h"
#include "render/Mesh.h"
#include "render/MeshGeneratorNodes.h"
#include "render/MeshGenerators.h"
#include "session/Engine.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Large resolutions: about 2^24 indices each.
constexpr int LargeGeosphere = 10;
constexpr int LargePlane = 10;
constexpr int LargePolarSphere = 1183;

void CountElements(benchmark::State& state, const MeshCounts& counts) {
    state.counters["vertices"] = static_cast<double>(counts.vertices);
    state.counters["indices"] = static_cast<double>(counts.indices);
    state.SetItemsProcessed(state.iterations() * (counts.vertices + counts.indices));
}

void BM_BuildCube(benchmark::State& state) {
    for (auto _ : state) {
        MeshArrays arrays = BuildCube(1.0f, 2.0f, 3.0f);
        benchmark::DoNotOptimize(arrays.vertices.data());
    }
    CountElements(state, {24, 36});
}
BENCHMARK(BM_BuildCube);

void BM_BuildHalfCube(benchmark::State& state) {
    for (auto _ : state) {
        MeshArrays arrays = BuildHalfCube();
        benchmark::DoNotOptimize(arrays.vertices.data());
    }
    CountElements(state, {12, 18});
}
BENCHMARK(BM_BuildHalfCube);

void BM_BuildGeosphere(benchmark::State& state) {
    int resolution = static_cast<int>(state.range(0));
    for (auto _ : state) {
        MeshArrays arrays = BuildGeosphere(resolution, 1.0f, 0.0f);
        benchmark::DoNotOptimize(arrays.vertices.data());
    }
    CountElements(state, GeosphereCounts(resolution));
}
BENCHMARK(BM_BuildGeosphere)->Arg(5)->Arg(LargeGeosphere)->Unit(benchmark::kMillisecond);

void BM_BuildPlane(benchmark::State& state) {
    int resolution = static_cast<int>(state.range(0));
    for (auto _ : state) {
        MeshArrays arrays = BuildPlane(resolution, 1.0f);
        benchmark::DoNotOptimize(arrays.vertices.data());
    }
    CountElements(state, PlaneCounts(resolution));
}
BENCHMARK(BM_BuildPlane)->Arg(5)->Arg(LargePlane)->Unit(benchmark::kMillisecond);

void BM_BuildPolarSphere(benchmark::State& state) {
    int resolution = static_cast<int>(state.range(0));
    for (auto _ : state) {
        MeshArrays arrays = BuildPolarSphere(resolution, 1.0f);
        benchmark::DoNotOptimize(arrays.vertices.data());
    }
    CountElements(state, PolarSphereCounts(resolution));
}
BENCHMARK(BM_BuildPolarSphere)->Arg(32)->Arg(LargePolarSphere)->Unit(benchmark::kMillisecond);

// Regenerates a node whose "Size" alternates between two values, so every
// Update rebuilds and re-uploads; glFinish makes the upload count.
template <typename Generator> void RegenerateNode(benchmark::State& state, float resolution) {
    if (!EnsureBenchEngine()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run");
        return;
    }
    auto node = std::make_shared<Generator>();
    node->resolution.DefaultNode()->SetValue(resolution);
    node->Update();
    float size = 1.0f;
    for (auto _ : state) {
        size = size == 1.0f ? 2.0f : 1.0f;
        node->size.DefaultNode()->SetValue(size);
        node->Update();
        glFinish();
    }
    const Mesh& mesh = *node->GetMesh();
    CountElements(state, {mesh.vertexCount, mesh.indexCount});
}

void BM_RegenerateGeosphere(benchmark::State& state) {
    RegenerateNode<GeosphereMeshNode>(state, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_RegenerateGeosphere)->Arg(5)->Arg(LargeGeosphere)->Unit(benchmark::kMillisecond);

void BM_RegeneratePlane(benchmark::State& state) {
    RegenerateNode<PlaneMeshNode>(state, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_RegeneratePlane)->Arg(5)->Arg(LargePlane)->Unit(benchmark::kMillisecond);

void BM_RegeneratePolarSphere(benchmark::State& state) {
    RegenerateNode<PolarSphereMeshNode>(state, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_RegeneratePolarSphere)->Arg(32)->Arg(LargePolarSphere)->Unit(benchmark::kMillisecond);

} // namespace
