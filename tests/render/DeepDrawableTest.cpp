// A document whose drawables nest many thousands deep through "Children"
// goes through what the player does with it (load, collect, update, render a
// frame of its scene, release) on the test's ordinary stack.

#include "RenderFixture.h"

#include "document/LoadDocument.h"
#include "gfx/Texture.h"
#include "graph/Document.h"
#include "graph/Graph.h"
#include "render/Drawable.h"
#include "render/RenderTargets.h"
#include "render/SceneNode.h"
#include "support/LogCapture.h"
#include "system/TimeCallbacks.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Depth = 60000;
constexpr int FirstChainId = 100;

// A red cube at the bottom of a chain of Depth drawables: drawable
// FirstChainId holds it, and each drawable after that holds the one before.
// The top is moved by (3, 0, 0), the one in the middle turns a quarter about
// z and the cube is moved by (0, 2, 0) below them, so its origin lands at
// (3, 0, 0) + Rz(90°)(0, 2, 0) = (1, 0, 0) in world space, where it also
// centres the shadow.
std::string DeepChainDocument() {
    std::ostringstream text;
    text << R"({"nodes": [
  {"node": "Camera", "id": 1, "slots": {"Distance": {"default": 6.0}}},
  {"node": "Cube", "id": 2,
   "slots": {"SizeX": {"default": 0.5}, "SizeY": {"default": 0.5}, "SizeZ": {"default": 0.5}}},
  {"node": "Solid Material", "id": 3, "slots": {"color": {"default": {"x": 0.9, "y": 0.1, "z": 0.1}}}},
  {"node": "Drawable", "id": 99, "name": "Cube",
   "slots": {"Mesh": {"connect": 2}, "Material": {"connect": 3}, "Force shadow center": {"default": 1},
             "Move": {"default": {"x": 0.0, "y": 2.0, "z": 0.0}}}})";
    for (int i = 0; i < Depth; ++i) {
        const int id = FirstChainId + i;
        text << ",\n{\"node\": \"Drawable\", \"id\": " << id << ", \"slots\": {\"Children\": {\"connect\": ["
             << id - 1 << "]}";
        if (i == Depth / 2) {
            text << ", \"Rotate\": {\"default\": {\"x\": 0.0, \"y\": 0.0, \"z\": 1.5707964}}";
        } else if (i == Depth - 1) {
            text << ", \"Move\": {\"default\": {\"x\": 3.0, \"y\": 0.0, \"z\": 0.0}}";
        }
        text << "}}";
    }
    text << ",\n{\"node\": \"Scene\", \"id\": 4, \"slots\": {\"Camera\": {\"connect\": 1}, \"Drawables\": "
            "{\"connect\": ["
         << FirstChainId + Depth - 1 << R"(]}}},
  {"node": "Graph", "id": 5, "slots": {"nodes": {"connect": [4]}}},
  {"node": "Document", "id": 6, "slots": {"graphs": {"connect": [5]}}}
]})";
    return text.str();
}

class DeepDrawableTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        targets = std::make_unique<RenderTargets>(Vec2(TargetSize, TargetSize), false);
    }
    void TearDown() override {
        targets.reset();
        RenderTest::TearDown();
    }

    // The main target's image, resolved into the secondary one and read back.
    std::vector<std::array<float, 4>> ReadMain() {
        TheDevice->BlitFrameBuffer(targets->MainFrameBuffer(), targets->SecondaryFrameBuffer(), 0, 0,
                                   TargetSize, TargetSize, 0, 0, TargetSize, TargetSize);
        std::vector<std::array<float, 4>> texels(TargetSize * TargetSize);
        glFinish();
        glGetTextureImage(targets->SecondaryColor()->handle, 0, GL_RGBA, GL_FLOAT,
                          static_cast<GLsizei>(texels.size() * sizeof(texels[0])), texels.data());
        return texels;
    }

    std::unique_ptr<RenderTargets> targets;
};

TEST_F(DeepDrawableTest, AChainOfSixtyThousandDrawablesLoadsDrawsAndGoes) {
    LogCapture capture;
    std::shared_ptr<Document> document = LoadDocument(DeepChainDocument());
    ASSERT_NE(document, nullptr);
    auto& graph = static_cast<Graph&>(*document->graphs.GetConnections().front());
    auto scene = std::dynamic_pointer_cast<SceneNode>(graph.nodes.GetConnections().front());
    ASSERT_NE(scene, nullptr);

    // What the player does before its first frame: every node, inputs first,
    // brought up to date once.
    std::vector<std::shared_ptr<Node>> nodes;
    CollectNodes(document, nodes);
    ASSERT_GT(nodes.size(), static_cast<size_t>(Depth));
    for (const std::shared_ptr<Node>& node : nodes) {
        node->Update();
    }
    std::weak_ptr<Node> cube;
    for (const std::shared_ptr<Node>& node : nodes) {
        if (node->GetName() == "Cube") {
            cube = node;
        }
    }
    ASSERT_FALSE(cube.expired());
    nodes.clear();

    // Every walk of a frame: fluid, shadow centre, shadow, Z prepass, solid, Z postpass.
    TheDevice->BindFrameBuffer(targets->MainFrameBuffer());
    TheDevice->SetViewport(0, 0, TargetSize, TargetSize, 0.0f, 1.0f);
    TheDevice->Clear(true, true, 0x000000);
    GlobalShaderParameters g;
    TimeCallbacks::CallAll(1.0f);
    scene->SetTime(0.0f);
    scene->Render(*targets, g);

    // The cube's origin, composed through every level, centres the shadow.
    Vec4 center = Transform(g.gSkylightCamera, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(center.x, 0.0f, 1e-4f);
    EXPECT_NEAR(center.y, 0.0f, 1e-4f);
    EXPECT_NEAR(center.z, 0.0f, 1e-4f);
    // And it was drawn: red pixels right of the middle, none at the far left.
    std::vector<std::array<float, 4>> texels = ReadMain();
    int red = 0;
    int redOnTheLeft = 0;
    for (int y = 0; y < TargetSize; ++y) {
        for (int x = 0; x < TargetSize; ++x) {
            const std::array<float, 4>& texel = texels[static_cast<size_t>(y * TargetSize + x)];
            if (texel[0] > 0.05f && texel[0] > 2.0f * texel[1]) {
                ++red;
                redOnTheLeft += x < TargetSize / 4 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_EQ(redOnTheLeft, 0);
    for (const auto& line : capture.Lines()) {
        EXPECT_LT(line.level, LogLevel::Error) << line.text;
    }

    scene.reset();
    document.reset();
    EXPECT_TRUE(cube.expired());
}

} // namespace
