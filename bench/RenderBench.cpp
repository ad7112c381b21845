// Render-path costs on the CPU side: one Pass::Apply of a solid material
// (uniform upload and binds, no draw), and the drawable walk itself.
#include "BenchEngine.h"
#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "graph/ValueNode.h"
#include "math/Matrix.h"
#include "platform/Platform.h"
#include "render/Drawable.h"
#include "render/Material.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "render/SolidMaterial.h"
#include "render/StaticMeshNode.h"
#include "session/Engine.h"
#include "shaders/ShaderFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T> std::shared_ptr<StaticValueNode<T>> Value(const T& value) {
    auto node = std::make_shared<StaticValueNode<T>>();
    node->SetValue(value);
    return node;
}

void BM_PassApplySolidMaterial(benchmark::State& state) {
    if (!EnsureBenchEngine()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run");
        return;
    }
    auto solid = std::make_shared<SolidMaterial>();
    solid->FindSlot("color")->Connect(Value(Vec3(0.8f, 0.4f, 0.2f)));
    solid->FindSlot("specular")->Connect(Value(0.5f));
    solid->FindSlot("shininess")->Connect(Value(16.0f));
    std::shared_ptr<Pass> pass = solid->GetPass();
    GlobalShaderParameters g;
    g.gCamera = Matrix::Translation(Vec3(0.0f, 0.0f, -10.0f));
    g.gProjection = Matrix::Perspective(1.0f, 100.0f, 0.1f, 16.0f / 9.0f);
    g.gSkylightDirection = Vec3(0.5f, -1.0f, 0.3f);
    g.gSkylightColor = Vec3(1.0f, 1.0f, 1.0f);
    g.gSkylightAmbient = 0.2f;
    pass->Apply(&g); // compiles
    if (!pass->HasProgram()) {
        state.SkipWithError("the solid pass did not compile");
        return;
    }
    for (auto _ : state) {
        g.gTime += 1.0f;
        pass->Apply(&g);
    }
}
BENCHMARK(BM_PassApplySolidMaterial);

// 1 root, 9 groups of 10 subgroups of 10 leaves: 1000 drawables. Inner ones
// only transform; the leaves have a mesh and a material without a fluid pass,
// so a fluid walk visits everything and draws nothing.
std::shared_ptr<Drawable> ThousandDrawables(int& count) {
    auto material = std::make_shared<Material>();
    auto mesh = std::make_shared<StaticMeshNode>();
    auto placed = [](float x) {
        auto drawable = std::make_shared<Drawable>();
        drawable->move.DefaultNode()->SetValue(Vec3(x, 1.0f, 0.0f));
        drawable->rotate.DefaultNode()->SetValue(Vec3(0.0f, 0.1f * x, 0.0f));
        return drawable;
    };
    std::shared_ptr<Drawable> root = placed(0.0f);
    count = 1;
    for (int i = 0; i < 9; ++i) {
        auto group = placed(float(i));
        root->children.Connect(group);
        ++count;
        for (int j = 0; j < 10; ++j) {
            auto subgroup = placed(float(j));
            subgroup->scale.DefaultNode()->SetValue(-0.5f);
            group->children.Connect(subgroup);
            ++count;
            for (int k = 0; k < 10; ++k) {
                auto leaf = placed(float(k));
                leaf->mesh.Connect(mesh);
                leaf->material.Connect(material);
                subgroup->children.Connect(leaf);
                ++count;
            }
        }
    }
    return root;
}

void BM_DrawableWalkWithoutPass(benchmark::State& state) {
    int count = 0;
    std::shared_ptr<Drawable> root = ThousandDrawables(count);
    GlobalShaderParameters g;
    for (auto _ : state) {
        root->Draw(g, PassKind::Fluid);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrawableWalkWithoutPass);

// The same walk with the record a scene hands its drawables in its solid
// walk: the main target's textures and the shadow map, shared handles that a
// copy of the record would count up and down.
void BM_DrawableWalkSceneRecord(benchmark::State& state) {
    if (!EnsureBenchEngine()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run");
        return;
    }
    int count = 0;
    std::shared_ptr<Drawable> root = ThousandDrawables(count);
    RenderTargets targets(Vec2(64.0f, 64.0f), false);
    GlobalShaderParameters g;
    targets.BindMainTarget(g);
    g.gSkylightTexture = targets.ShadowDepth();
    TheDevice->BindFrameBuffer(0);
    for (auto _ : state) {
        root->Draw(g, PassKind::Fluid);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrawableWalkSceneRecord);

} // namespace
