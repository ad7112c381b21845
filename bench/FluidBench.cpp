// One step of the fluid simulation (seven full-screen passes at 512 x 512,
// the dye advection at 1024 x 1024, the copies), with no pressure relaxation
// and with 20 relaxations. glFinish makes the GPU work count.
#include "app/Engine.h"
#include "app/Platform.h"
#include "gfx/OpenGLAPI.h"
#include "graph/ValueNode.h"
#include "render/EngineProgramSet.h"
#include "render/FluidNode.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The engine program set needs every one of its stubs; keys the stub folder
// does not hold get stand-ins that compile, so the fluid can be measured on
// its own. Real stubs in the folder are used as they are.
void FillMissingEngineStubsWithPlaceholders() {
    static const char* const placeholderVertex = ":name \"placeholder-vertex\"\n"
                                                 "SHADER {\n"
                                                 "  gl_Position = vec4(aPosition, 1.0);\n"
                                                 "}\n";
    static const char* const placeholderFragment = ":name \"placeholder-fragment\"\n"
                                                   ":output vec4 GBufferTargetA\n"
                                                   "SHADER {\n"
                                                   "  GBufferTargetA = vec4(0.0);\n"
                                                   "}\n";
    for (const char* const* key = EngineProgramSet::RequiredStubs; *key; ++key) {
        if (TheShaderLibrary->Contains(*key)) {
            continue;
        }
        const std::string name = *key;
        const bool vertex = name.size() >= 6 && name.compare(name.size() - 6, 6, "vertex") == 0;
        TheShaderLibrary->Set(name, vertex ? placeholderVertex : placeholderFragment);
    }
}

// A hidden window with a current context, the engine objects, the engine's
// stubs and the program set, made once (or taken over from another benchmark
// that made the engine first); the engine goes at exit, before the window.
bool EnsureFluidEngine() {
    static bool ready = [] {
        if (!TheDevice) {
            static std::unique_ptr<Platform::Window> window =
                Platform::Window::Create(Platform::WindowMode::Hidden, 64, 64, "lumo bench");
            if (!window) {
                return false;
            }
            EngineStartup();
            TheDevice->ResetRenderState();
            std::atexit(EngineShutdown);
        }
        LoadShaderFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/");
        FillMissingEngineStubsWithPlaceholders();
        if (!TheEngineProgramSet) {
            TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        }
        return TheEngineProgramSet->IsComplete();
    }();
    return ready;
}

void BM_FluidStep(benchmark::State& state) {
    if (!EnsureFluidEngine()) {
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
