// One step of the fluid simulation (seven full-screen passes at 512 x 512,
// the dye advection at 1024 x 1024, the copies), with no pressure relaxation
// and with 20 relaxations. glFinish makes the GPU work count.
#include "BenchEngine.h"
#include "gfx/OpenGLAPI.h"
#include "graph/ValueNode.h"
#include "platform/Platform.h"
#include "render/EngineProgramSet.h"
#include "render/FluidNode.h"
#include "session/Engine.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void BM_FluidStep(benchmark::State& state) {
    if (!EnsureBenchProgramSet()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run) or an incomplete engine program set");
        return;
    }
    auto fluid = std::make_shared<FluidNode>();
    fluid->iterations.DefaultNode()->SetValue(static_cast<float>(state.range(0)));
    fluid->Simulate(0.05f); // compiles nothing new, but warms the driver's caches
    glFinish();
    for (auto _ : state) {
        fluid->Simulate(0.05f);
        glFinish();
    }
}
BENCHMARK(BM_FluidStep)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
