// The engine's own processor time per draw. A generated document of N cubes
// (one shared "Cube" mesh and one shared "Solid Material", each cube its own
// top-level "Drawable" with its own place and turn) is loaded as the player
// loads a demo, and its movie renders frames into 64 x 64 targets. Each cube
// is drawn three times a frame: the shadow map, the Z prepass and the solid
// pass.
//
// What is timed is the frame's wall time on the calling thread minus the time
// spent inside GL calls (GLCallTimer, as lumo-profile counts "render: engine
// CPU"), so llvmpipe's rasterising and vertex work are left out; the GPU is
// drained outside the timed part. The GL 1.1 calls the timer does not wrap
// (glEnable, glBindTexture, ...) count as engine time, which makes the figure
// an upper bound. The cost per draw is the growth between two sizes:
//   (frame(4000) - frame(200)) / (3800 x 3).
//
// LUMO_BENCH_CUBES_DIR=folder also writes each generated document as
// folder/cubes-N/demo.lumo, with an empty loading.lumo and a link to the
// engine's stub folder, so that lumo-profile can run in folder/cubes-N.
#include "BenchEngine.h"
#include "document/LoadDocument.h"
#include "gfx/GLCallTimer.h"
#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "render/RenderTargets.h"
#include "timeline/MovieNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

std::string Vec3Text(double x, double y, double z) {
    return "{\"x\": " + Number(x) + ", \"y\": " + Number(y) + ", \"z\": " + Number(z) + "}";
}

// count cubes on a square grid one unit apart around the origin, each turned
// by its own angle, seen from above at a slant under the skylight. The movie
// is one clip of 1000 beats at 120 BPM.
std::string CubeSceneDocument(int count) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const double half = 0.5 * (side - 1);
    std::string text = "{\"nodes\": [\n";
    text += "{\"node\": \"Properties\", \"id\": 1, \"slots\": {\"BPM\": {\"default\": 120}}},\n";
    text +=
        "{\"node\": \"Cube\", \"id\": 2, \"name\": \"Cube mesh\", \"slots\": {\"SizeX\": {\"default\": 0.3}, "
        "\"SizeY\": {\"default\": 0.3}, \"SizeZ\": {\"default\": 0.3}}},\n";
    text += "{\"node\": \"Solid Material\", \"id\": 3, \"name\": \"Paint\", \"slots\": {\"color\": "
            "{\"default\": " +
            Vec3Text(0.3, 0.55, 0.95) +
            "}, \"specular\": {\"default\": 0.5}, \"shininess\": {\"default\": 20}}},\n";
    text += "{\"node\": \"Camera\", \"id\": 4, \"slots\": {\"Distance\": {\"default\": " +
            Number(1.3 * side + 2) + "}, \"Orientation\": {\"default\": " + Vec3Text(0.8, 0.3, 0.0) +
            "}, \"Far Z\": {\"default\": " + Number(4.0 * side + 20) + "}}},\n";
    constexpr int FirstCube = 10;
    std::string connections;
    for (int i = 0; i < count; ++i) {
        const int id = FirstCube + i;
        const double x = (i % side) - half;
        const double z = (i / side) - half;
        text += "{\"node\": \"Drawable\", \"id\": " + std::to_string(id) +
                ", \"slots\": {\"Mesh\": {\"connect\": 2}, \"Material\": {\"connect\": 3}, \"Move\": "
                "{\"default\": " +
                Vec3Text(x, 0.3, z) + "}, \"Rotate\": {\"default\": " + Vec3Text(0.0, 0.37 * i, 0.0) +
                "}}},\n";
        connections += (i > 0 ? ", " : "") + std::to_string(id);
    }
    const double box = half + 2.0;
    text += "{\"node\": \"Scene\", \"id\": 5, \"slots\": {\"Drawables\": {\"connect\": [" + connections +
            "]}, \"Camera\": {\"connect\": 4}, \"Skylight direction\": {\"default\": " +
            Vec3Text(-0.5, -0.9, -0.3) +
            "}, \"Shadow map size\": {\"default\": " + Vec3Text(box, box, 2.0 * box + 10.0) + "}}},\n";
    text += "{\"node\": \"Clip\", \"id\": 6, \"slots\": {\"scene\": {\"connect\": 5}, \"Clip Length\": "
            "{\"default\": "
            "1000}, \"Clear color buffer\": {\"default\": 1}, \"Clear depth buffer\": {\"default\": 1}}},\n";
    text += "{\"node\": \"Movie\", \"id\": 7, \"slots\": {\"clips\": {\"connect\": [6]}}},\n";
    text += "{\"node\": \"Document\", \"id\": 8, \"slots\": {\"properties\": {\"connect\": 1}, \"movie\": "
            "{\"connect\": 7}}}\n]}\n";
    return text;
}

constexpr const char* LoadingDocument = R"({"nodes": [
{"node": "Properties", "id": 1, "slots": {"BPM": {"default": 120}}},
{"node": "Movie", "id": 2},
{"node": "Document", "id": 3, "slots": {"properties": {"connect": 1}, "movie": {"connect": 2}}}
]}
)";

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void WriteForProfiler(int count, const std::string& text) {
    const char* folder = std::getenv("LUMO_BENCH_CUBES_DIR");
    if (!folder || !*folder) {
        return;
    }
    const std::filesystem::path dir = std::filesystem::path(folder) / ("cubes-" + std::to_string(count));
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream(dir / "demo.lumo") << text;
    std::ofstream(dir / "loading.lumo") << LoadingDocument;
    // The player reads the engine's stubs from its working folder.
    if (!std::filesystem::exists(dir / "engine")) {
        std::filesystem::create_directory_symlink(std::string(LUMO_SOURCE_DIR) + "/engine", dir / "engine",
                                                  error);
    }
}

void BM_CubeSceneFrame(benchmark::State& state) {
    if (!EnsureBenchProgramSet()) {
        state.SkipWithError("no OpenGL context or engine programs: run under xvfb-run");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::string text = CubeSceneDocument(count);
    WriteForProfiler(count, text);
    std::shared_ptr<Document> root = LoadDocument(text);
    auto movie = std::dynamic_pointer_cast<MovieNode>(root ? root->movie.GetNode() : nullptr);
    if (!movie) {
        state.SkipWithError("the generated document did not load");
        return;
    }
    RenderTargets targets(Vec2(64.0f, 64.0f), false);
    // The first frame builds the programs and the mesh.
    movie->Render(targets, 0.0f);
    TheDevice->Finish();

    // With the GL timer: wall time minus the time inside GL calls, as
    // lumo-profile counts it. Without: the calling thread's processor time
    // for the whole frame, the driver's share on this thread included.
    const bool timed = state.range(1) != 0;
    if (timed) {
        GLCallTimer::Install();
    }
    float beat = 0.0f;
    double glSeconds = 0.0;
    double threadSeconds = 0.0;
    uint64_t glCalls = 0;
    for (auto _ : state) {
        beat += 1.0f / 60.0f;
        const uint64_t glBefore = GLCallTimer::Nanoseconds();
        const uint64_t callsBefore = GLCallTimer::Calls();
        const double threadBefore = ThreadSeconds();
        const Clock::time_point start = Clock::now();
        movie->Render(targets, beat);
        const Clock::time_point end = Clock::now();
        const double thread = ThreadSeconds() - threadBefore;
        const double gl = static_cast<double>(GLCallTimer::Nanoseconds() - glBefore) / 1e9;
        glCalls += GLCallTimer::Calls() - callsBefore;
        state.SetIterationTime(timed ? std::chrono::duration<double>(end - start).count() - gl : thread);
        glSeconds += gl;
        threadSeconds += thread;
        TheDevice->Finish();
    }
    if (timed) {
        GLCallTimer::Uninstall();
    }
    const auto perFrame = [&](double total) {
        return total / static_cast<double>(state.iterations());
    };
    state.counters["draws"] = 3.0 * count;
    state.counters["thread_ms"] = perFrame(threadSeconds * 1e3);
    if (timed) {
        state.counters["gl_ms"] = perFrame(glSeconds * 1e3);
        state.counters["gl_calls"] = perFrame(static_cast<double>(glCalls));
    }
    movie.reset();
    root.reset();
}
BENCHMARK(BM_CubeSceneFrame)
    ->ArgNames({"cubes", "gl_timer"})
    ->ArgsProduct({{200, 1000, 4000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

} // namespace
