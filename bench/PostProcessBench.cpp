// GPU costs of a frame's fixed work at the video size, 1920 x 1080:
// post-processing (resolve, optional depth of field, the bloom blur and the
// blend into the output target) and one shadow-map draw of a 10 000-triangle
// mesh. Each iteration ends with glFinish, so the figures are what the GPU
// (llvmpipe on a machine without one) takes.
#include "BenchEngine.h"
#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "math/Matrix.h"
#include "platform/Platform.h"
#include "render/EngineProgramSet.h"
#include "render/Mesh.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "render/VertexFormat.h"
#include "session/Engine.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Video mode: every render-size target and the output are 1920 x 1080.
// state.range(0) 1 turns depth of field on, with the whole picture out of
// focus (the depth is cleared to the far plane), its dearest case.
void BM_PostProcess(benchmark::State& state) {
    EngineProgramSet* set = EnsureBenchProgramSet();
    if (!set) {
        state.SkipWithError("no OpenGL context (run under xvfb-run) or an incomplete engine program set");
        return;
    }
    RenderTargets rt(Vec2(1280.0f, 720.0f), true);
    GlobalShaderParameters g;
    rt.BindMainTarget(g);
    TheDevice->Clear(true, true, 0x6080A0);
    g.gProjection = Matrix::Perspective(1.0471976f, 200.0f, 0.1f, 16.0f / 9.0f);
    g.gPPDofEnabled = state.range(0) != 0 ? 1.0f : 0.0f;
    g.gPPDofFocusDistance = 50.0f;
    g.gPPDofBlur = 10.0f;
    g.gPPDofScale = 3.0f;
    g.gPPDofBleed = 0.04f;
    set->PostProcess(rt, g); // compiles nothing more, warms the driver up
    glFinish();
    for (auto _ : state) {
        set->PostProcess(rt, g);
        glFinish();
    }
}
BENCHMARK(BM_PostProcess)->ArgName("dof")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A wavy grid of 100 x 50 quads: 10 000 triangles, 5151 vertices.
std::shared_ptr<Mesh> MakeGrid() {
    constexpr int Columns = 100;
    constexpr int Rows = 50;
    std::vector<float> vertices;
    for (int r = 0; r <= Rows; ++r) {
        for (int c = 0; c <= Columns; ++c) {
            const float x = static_cast<float>(c) * 0.4f - 20.0f;
            const float z = static_cast<float>(r) * 0.4f - 10.0f;
            const float y = std::sin(x * 0.7f) * std::cos(z * 0.9f);
            vertices.insert(vertices.end(), {x, y, z, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f});
        }
    }
    std::vector<uint32_t> indices;
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const uint32_t a = static_cast<uint32_t>(r * (Columns + 1) + c);
            const uint32_t b = a + Columns + 1;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertexFormat(FullVertexFormat, static_cast<int>(vertices.size() / 11));
    mesh->UploadVertices(vertices.data());
    mesh->SetIndexCount(static_cast<int>(indices.size()));
    mesh->UploadIndices(indices.data());
    return mesh;
}

// The skylight's map as a scene draws it: bind and clear the 2048 x 2048
// shadow target, then the mesh through the shared shadow pass from the
// light's orthographic box (the scene's default 60 x 60 x 100).
void BM_ShadowPassDraw(benchmark::State& state) {
    EngineProgramSet* set = EnsureBenchProgramSet();
    if (!set) {
        state.SkipWithError("no OpenGL context (run under xvfb-run) or an incomplete engine program set");
        return;
    }
    RenderTargets rt(Vec2(64.0f, 64.0f), false);
    std::shared_ptr<Mesh> grid = MakeGrid();
    GlobalShaderParameters g;
    const Vec3 d = Normalize(Vec3(0.4f, -1.0f, 0.3f));
    g.gCamera = Matrix::LookAt(-d, Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    g.gProjection = Matrix::Ortho(-30.0f, -30.0f, 30.0f, 30.0f, -50.0f, 50.0f);
    g.gWorld = Matrix::Identity();
    g.gView = g.gCamera;
    g.gTransformation = g.gProjection * g.gView;
    g.gSkylightCamera = g.gCamera;
    g.gSkylightProjection = g.gProjection;
    set->shadowPass->Update();
    if (!set->shadowPass->HasProgram()) {
        state.SkipWithError("the shadow pass did not compile");
        return;
    }
    for (auto _ : state) {
        rt.BindShadowTarget(g);
        TheDevice->Clear(true, true, 0xFF00FF);
        set->shadowPass->Apply(&g);
        grid->Render(1, PrimitiveType::Triangles);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * grid->indexCount / 3);
}
BENCHMARK(BM_ShadowPassDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
