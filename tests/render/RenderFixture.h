#pragma once

#include "gfx/GlobalShaderParameters.h"
#include "graph/ValueNode.h"
#include "render/EngineProgramSet.h"
#include "render/Mesh.h"
#include "render/Pass.h"
#include "render/StaticMeshNode.h"
#include "render/VertexFormat.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "support/DeviceTestContext.h"
#include "support/OffscreenTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Gives each test its own engine shader library read from the engine's stub
// folder, so a test may change or drop library stubs freely, and a small
// colour target. With identity matrices, world space is clip space: a point
// at (x, y) lands on pixel ((x + 1) / 2 * size, (y + 1) / 2 * size).
class RenderTest : public ::testing::Test {
protected:
    static constexpr int TargetSize = 32;

    // Instance i is moved i units to the right, so instanced draws can be counted.
    static constexpr const char* PlainVertex = ":name \"plain-vertex\"\n"
                                               ":global mat4 gTransformation\n"
                                               "SHADER {\n"
                                               "  gl_Position = vec4(aPosition, 1.0) * gTransformation\n"
                                               "      + vec4(float(gl_InstanceID), 0.0, 0.0, 0.0);\n"
                                               "}\n";
    static constexpr const char* TintFragment = ":name \"tint\"\n"
                                                ":param vec3 tint\n"
                                                ":output vec4 GBufferTargetA\n"
                                                "SHADER {\n"
                                                "  GBufferTargetA = vec4(tint, 1.0);\n"
                                                "}\n";

    void SetUp() override {
        ASSERT_TRUE(EnsureDevice());
        engineLibrary = std::move(TheShaderLibrary);
        TheShaderLibrary = std::make_unique<ShaderLibrary>();
        LoadShaderFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/", *TheShaderLibrary);
        target = std::make_unique<OffscreenTarget>(TargetSize, TargetSize);
    }
    void TearDown() override {
        if (TheDevice) {
            TheDevice->UseProgram(nullptr, nullptr);
        }
        TheShaderLibrary = std::move(engineLibrary);
    }

    static std::shared_ptr<StubNode> Stub(const std::string& text) {
        auto stub = std::make_shared<StubNode>();
        stub->SetSource(text);
        return stub;
    }

    template <typename T> static std::shared_ptr<StaticValueNode<T>> Value(const T& value) {
        auto node = std::make_shared<StaticValueNode<T>>();
        node->SetValue(value);
        return node;
    }

    // A pass that draws both faces in one colour.
    static std::shared_ptr<Pass> TintPass(const Vec3& tint) {
        auto pass = std::make_shared<Pass>();
        pass->faceMode.DefaultNode()->SetValue(0.5f);
        auto fragment = Stub(TintFragment);
        fragment->GetParamSlot("tint")->Connect(Value(tint));
        pass->vertexShader.Connect(Stub(PlainVertex));
        pass->fragmentShader.Connect(fragment);
        return pass;
    }

    // A square of half-size h around (cx, cy) at z = 0, facing +z (normal
    // (0, 0, 1)), texture coordinates 0 to 1. Wound clockwise on screen, so
    // that it shows with the passes' default of culling front faces.
    static std::shared_ptr<StaticMeshNode> Square(float cx, float cy, float h) {
        const float corners[4][2] = {{cx - h, cy - h}, {cx + h, cy - h}, {cx - h, cy + h}, {cx + h, cy + h}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        std::vector<float> vertices;
        for (int i = 0; i < 4; ++i) {
            vertices.insert(vertices.end(), {corners[i][0], corners[i][1], 0.0f, uv[i][0], uv[i][1], 0.0f,
                                             0.0f, 1.0f, 1.0f, 0.0f, 0.0f});
        }
        const uint32_t indices[6] = {0, 2, 1, 1, 2, 3};
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertexFormat(FullVertexFormat, 4);
        mesh->UploadVertices(vertices.data());
        mesh->SetIndexCount(6);
        mesh->UploadIndices(indices);
        auto node = std::make_shared<StaticMeshNode>();
        node->SetMesh(mesh);
        return node;
    }

    // Pixel of a point of clip space.
    static int PixelOf(float ndc) { return static_cast<int>((ndc + 1.0f) * 0.5f * TargetSize); }

    uint32_t PixelAt(const std::vector<uint32_t>& pixels, float x, float y) const {
        return target->At(pixels, PixelOf(x), PixelOf(y));
    }

    static int Red(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
    static int Green(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
    static int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

    // Number of pixels that are not the clear colour.
    static int Covered(const std::vector<uint32_t>& pixels, uint32_t clear = 0xFF000000u) {
        int count = 0;
        for (uint32_t pixel : pixels) {
            count += pixel != clear ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<OffscreenTarget> target;

private:
    std::unique_ptr<ShaderLibrary> engineLibrary;
};
