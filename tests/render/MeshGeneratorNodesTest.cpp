#include "render/MeshGeneratorNodes.h"
#include "document/GeneratedMemoryBudget.h"
#include "gfx/Buffer.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "graph/GraphTestNodes.h"
#include "graph/NodeRegistry.h"
#include "render/Mesh.h"
#include "render/VertexFormat.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"
#include "support/OffscreenTarget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts how often the generator runs.
template <typename Generator> class Counting : public Generator {
public:
    void Operate() override {
        ++generations;
        Generator::Operate();
    }
    int generations = 0;
};

// A consumer of a mesh node, recording what reaches it.
class MeshUser : public RecordingNode {
public:
    TypedSlot<MeshNode> meshSlot{this, "mesh"};
};

std::vector<float> ReadVertices(const Mesh& mesh) {
    std::vector<float> data(static_cast<size_t>(mesh.vertexCount * mesh.format->stride / 4));
    glGetNamedBufferSubData(mesh.vertexBuffer->Handle(), 0, static_cast<GLsizeiptr>(data.size() * 4),
                            data.data());
    return data;
}

std::vector<uint32_t> ReadIndices(const Mesh& mesh) {
    std::vector<uint32_t> data(static_cast<size_t>(mesh.indexCount));
    glGetNamedBufferSubData(mesh.indexBuffer->Handle(), 0, static_cast<GLsizeiptr>(data.size() * 4),
                            data.data());
    return data;
}

std::vector<std::string> InputNames(const Node& node) {
    std::vector<std::string> names;
    for (Slot* slot : node.GetInputs()) {
        names.push_back(slot->GetName());
    }
    return names;
}

} // namespace

TEST(MeshGeneratorNodes, RegisteredWithTheirInputsAndDefaults) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<float> defaults;
    };
    const Case cases[] = {
        {"Cube", {"SizeX", "SizeY", "SizeZ"}, {0, 0, 0}},
        {"HalfCube", {}, {}},
        {"Geosphere", {"Resolution", "Size", "Flatten"}, {5, 1, 0}},
        {"Plane", {"Resolution", "Size"}, {1, 1}},
        {"PolarSphere", {"Resolution", "Size"}, {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeClass* nodeClass = NodeRegistry::Instance().FindByName(c.name);
        ASSERT_NE(nodeClass, nullptr);
        std::shared_ptr<Node> node = nodeClass->Create();
        auto meshNode = std::dynamic_pointer_cast<GeneratorMeshNode>(node);
        ASSERT_NE(meshNode, nullptr);
        EXPECT_EQ(&NodeRegistry::Instance().FindByType(*node), nodeClass);
        EXPECT_EQ(meshNode->GetMesh(), nullptr);
        EXPECT_EQ(InputNames(*node), c.inputs);
        EXPECT_EQ(node->GetTraversed().size(), c.inputs.size());
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            auto* slot = dynamic_cast<ValueSlot<float>*>(node->FindSlot(c.inputs[i]));
            ASSERT_NE(slot, nullptr) << c.inputs[i];
            EXPECT_EQ(slot->GetValue(), c.defaults[i]) << c.inputs[i];
        }
    }
}

TEST(MeshGeneratorNodes, UploadedBuffersHoldTheGeneratedArrays) {
    REQUIRE_DEVICE();
    struct Case {
        const char* name;
        std::shared_ptr<GeneratorMeshNode> node;
        MeshArrays expected;
    };
    auto cube = std::make_shared<CubeMeshNode>();
    cube->sizeX.DefaultNode()->SetValue(1.0f);
    cube->sizeY.DefaultNode()->SetValue(2.0f);
    cube->sizeZ.DefaultNode()->SetValue(3.0f);
    auto geosphere = std::make_shared<GeosphereMeshNode>();
    geosphere->flatten.DefaultNode()->SetValue(0.25f);
    auto plane = std::make_shared<PlaneMeshNode>();
    plane->size.DefaultNode()->SetValue(4.0f);
    Case cases[] = {
        {"Cube", cube, BuildCube(1.0f, 2.0f, 3.0f)},
        {"HalfCube", std::make_shared<HalfCubeMeshNode>(), BuildHalfCube()},
        {"Geosphere", geosphere, BuildGeosphere(5, 1.0f, 0.25f)},
        {"Plane", plane, BuildPlane(1, 4.0f)},
        {"PolarSphere", std::make_shared<PolarSphereMeshNode>(), BuildPolarSphere(5, 1.0f)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.node->Update();
        const std::shared_ptr<Mesh>& mesh = c.node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->format, c.expected.format);
        EXPECT_EQ(mesh->vertexCount, c.expected.vertexCount);
        EXPECT_EQ(mesh->indexCount, static_cast<int>(c.expected.indices.size()));
        EXPECT_EQ(ReadVertices(*mesh), c.expected.vertices);
        EXPECT_EQ(ReadIndices(*mesh), c.expected.indices);
    }
}

TEST(MeshGeneratorNodes, RegeneratesOnlyAfterAnInputChange) {
    REQUIRE_DEVICE();
    auto sphere = std::make_shared<Counting<PolarSphereMeshNode>>();
    auto user = std::make_shared<MeshUser>();
    ASSERT_TRUE(user->meshSlot.Connect(sphere));
    user->received.clear();

    sphere->Update();
    sphere->Update();
    EXPECT_EQ(sphere->generations, 1);
    std::shared_ptr<Mesh> mesh = sphere->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, 50);

    // The same value sends nothing and regenerates nothing.
    sphere->size.DefaultNode()->SetValue(1.0f);
    sphere->Update();
    EXPECT_EQ(sphere->generations, 1);
    EXPECT_EQ(user->Count(MessageType::OutputChanged), 0u);

    // Two changes before the next update: one regeneration, one message.
    sphere->resolution.DefaultNode()->SetValue(4.0f);
    sphere->size.DefaultNode()->SetValue(3.0f);
    EXPECT_EQ(user->Count(MessageType::OutputChanged), 1u);
    sphere->Update();
    EXPECT_EQ(sphere->generations, 2);
    EXPECT_EQ(sphere->GetMesh(), mesh) << "the same mesh object is refilled";
    EXPECT_EQ(mesh->vertexCount, 32);
    EXPECT_FLOAT_EQ(ReadVertices(*mesh)[1], 3.0f) << "pole at (0, Size, 0)";

    // A connected value node: connecting and each change regenerate once.
    auto size = std::make_shared<FloatNode>();
    size->SetValue(2.0f);
    ASSERT_TRUE(sphere->size.Connect(size));
    EXPECT_EQ(user->Count(MessageType::OutputChanged), 2u);
    sphere->Update();
    EXPECT_EQ(sphere->generations, 3);
    size->SetValue(5.0f);
    sphere->Update();
    sphere->Update();
    EXPECT_EQ(sphere->generations, 4);
    EXPECT_FLOAT_EQ(ReadVertices(*mesh)[1], 5.0f);
    EXPECT_EQ(user->Count(MessageType::OutputChanged), 3u);
}

// 1e9 is clamped to the largest plane (one Warning), whose memory is more
// than a document's whole budget: it is refused (one Error) before anything
// is built, and the node's mesh stays empty.
TEST(MeshGeneratorNodes, AbsurdResolutionIsClampedWithOneWarning) {
    REQUIRE_DEVICE();
    ASSERT_GT(static_cast<uint64_t>(MeshBytes(PlaneCounts(LargestPlaneResolution), FullVertexBytes)),
              GeneratedMemoryBudget::DefaultLimit);
    LogCapture log;
    auto plane = std::make_shared<PlaneMeshNode>();
    plane->SetName("Floor");
    plane->resolution.DefaultNode()->SetValue(1e9f);
    plane->Update();
    const std::shared_ptr<Mesh>& mesh = plane->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, 0);
    EXPECT_EQ(mesh->indexCount, 0);
    EXPECT_LE(mesh->vertexBuffer->Size(), 0);
    EXPECT_LE(mesh->indexBuffer->Size(), 0);
    EXPECT_EQ(plane->ChargedBytes(), 0u);
    EXPECT_EQ(log.Count("Plane \"Floor\""), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Resolution\" 1e+09"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "it draws nothing"));

    // Still out of range: no second warning.
    plane->resolution.DefaultNode()->SetValue(std::numeric_limits<float>::infinity());
    plane->Update();
    EXPECT_EQ(log.Lines().size(), 2u);

    // Negative counts as 0, silently; a later excursion warns again.
    plane->resolution.DefaultNode()->SetValue(-3.0f);
    plane->Update();
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(mesh->indexCount, 6);
    EXPECT_EQ(log.Lines().size(), 2u);
    plane->resolution.DefaultNode()->SetValue(std::numeric_limits<float>::quiet_NaN());
    plane->Update();
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(log.Lines().size(), 2u);
    plane->resolution.DefaultNode()->SetValue(64.0f);
    plane->Update();
    EXPECT_EQ(log.Count("Plane \"Floor\""), 4u);
    EXPECT_EQ(mesh->vertexCount, 0);
}

// Generated meshes of one document share its budget: the mesh that would go
// over it is not built and its node draws nothing (one Error naming it, not
// repeated while it stays refused); the meshes charged before it are kept,
// and memory given back makes room again.
TEST(MeshGeneratorNodes, AMeshOverItsDocumentsBudgetIsLeftEmpty) {
    REQUIRE_DEVICE();
    const uint64_t planeBytes = static_cast<uint64_t>(MeshBytes(PlaneCounts(3), FullVertexBytes));
    const uint64_t planeCharge = static_cast<uint64_t>(GeneratedMeshCharge(PlaneCounts(3), FullVertexBytes));
    const uint64_t cubeCharge = static_cast<uint64_t>(GeneratedMeshCharge(CubeCounts, FullVertexBytes));
    auto budget = std::make_shared<GeneratedMemoryBudget>(planeCharge + cubeCharge);
    std::shared_ptr<PlaneMeshNode> first;
    std::shared_ptr<PlaneMeshNode> second;
    std::shared_ptr<CubeMeshNode> cube;
    {
        GeneratedMemoryBudget::Scope scope(budget);
        first = std::make_shared<PlaneMeshNode>();
        second = std::make_shared<PlaneMeshNode>();
        cube = std::make_shared<CubeMeshNode>();
    }
    first->SetName("First");
    second->SetName("Second");
    first->resolution.DefaultNode()->SetValue(3.0f);
    second->resolution.DefaultNode()->SetValue(3.0f);

    LogCapture log;
    first->Update();
    cube->Update();
    second->Update();
    EXPECT_EQ(first->GetMesh()->vertexCount, 81);
    EXPECT_EQ(cube->GetMesh()->vertexCount, 24);
    EXPECT_EQ(cube->ChargedBytes(), cubeCharge);
    EXPECT_EQ(second->GetMesh()->vertexCount, 0);
    EXPECT_EQ(second->GetMesh()->indexCount, 0);
    EXPECT_EQ(budget->Used(), planeCharge + cubeCharge);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find(
                  "Plane \"Second\": its mesh of 81 vertices and 384 indices would take " +
                  std::to_string(planeBytes) + " bytes (charged " + std::to_string(planeCharge) + ": "),
              std::string::npos)
        << log.Lines()[0].text;

    // Refused again after a change: quiet.
    second->size.DefaultNode()->SetValue(2.0f);
    second->Update();
    EXPECT_EQ(log.Lines().size(), 1u);

    // The first plane shrinks; the second fits at a smaller resolution.
    first->resolution.DefaultNode()->SetValue(0.0f);
    first->Update();
    second->resolution.DefaultNode()->SetValue(2.0f);
    second->Update();
    EXPECT_EQ(second->GetMesh()->vertexCount, 25);
    EXPECT_EQ(log.Lines().size(), 1u);

    // Growing over the budget again empties it, storage included, with a new Error.
    second->resolution.DefaultNode()->SetValue(3.0f);
    second->Update();
    EXPECT_EQ(second->GetMesh()->vertexCount, 0);
    EXPECT_EQ(second->GetMesh()->vertexBuffer->Size(), 0);
    EXPECT_EQ(second->GetMesh()->indexBuffer->Size(), 0);
    EXPECT_EQ(log.Lines().size(), 2u);

    // A node that goes gives its share back.
    const uint64_t used = budget->Used();
    cube.reset();
    EXPECT_EQ(budget->Used(), used - cubeCharge);
}

// A generated mesh is charged what the process holds for it: three times the
// bytes of the buffers it has on the GPU (the driver's copy, and about twice
// as much again while it is built and drawn). A polar sphere of resolution 10
// has 200 vertices of 44 bytes and 1026 indices: 12904 bytes of buffers,
// charged 38712.
TEST(MeshGeneratorNodes, AMeshIsChargedThreeTimesItsBuffers) {
    REQUIRE_DEVICE();
    auto budget = std::make_shared<GeneratedMemoryBudget>();
    GeneratedMemoryBudget::Scope scope(budget);
    auto sphere = std::make_shared<PolarSphereMeshNode>();
    sphere->resolution.DefaultNode()->SetValue(10.0f);
    auto half = std::make_shared<HalfCubeMeshNode>();
    auto geosphere = std::make_shared<GeosphereMeshNode>();
    geosphere->resolution.DefaultNode()->SetValue(2.0f);
    const std::shared_ptr<GeneratorMeshNode> nodes[] = {sphere, half, geosphere};
    uint64_t charged = 0;
    for (const std::shared_ptr<GeneratorMeshNode>& node : nodes) {
        node->Update();
        const std::shared_ptr<Mesh>& mesh = node->GetMesh();
        ASSERT_GT(mesh->vertexCount, 0);
        const auto buffers = static_cast<uint64_t>(mesh->vertexBuffer->Size() + mesh->indexBuffer->Size());
        EXPECT_EQ(node->ChargedBytes(), 3 * buffers);
        charged += node->ChargedBytes();
    }
    EXPECT_EQ(sphere->ChargedBytes(), 38712u);
    EXPECT_EQ(budget->Used(), charged);
}

TEST(MeshGeneratorNodes, DrawnPlaneCoversItsSquare) {
    REQUIRE_DEVICE();
    // The plane's x and z become the screen's x and y; the colour shows the
    // normal and tangent, so a NaN or a wrong attribute changes the picture.
    const char* vertexText = "#version 450\n"
                             "layout (location = 0) in vec3 aPosition;\n"
                             "layout (location = 2) in vec3 aNormal;\n"
                             "layout (location = 3) in vec3 aTangent;\n"
                             "out vec4 vColor;\n"
                             "void main() {\n"
                             "  vColor = vec4(aTangent.x, aNormal.y, 0.0, 1.0);\n"
                             "  gl_Position = vec4(aPosition.x, aPosition.z, 0.0, 1.0);\n"
                             "}\n";
    const char* fragmentText = "#version 450\nin vec4 vColor;\nout vec4 color;\n"
                               "void main() { color = vColor; }\n";
    auto program = TheDevice->CreateShaderFromSource(vertexText, fragmentText);
    ASSERT_NE(program, nullptr);
    auto plane = std::make_shared<PlaneMeshNode>();
    plane->resolution.DefaultNode()->SetValue(3.0f);
    plane->size.DefaultNode()->SetValue(0.5f);
    plane->Update();

    OffscreenTarget target(8, 8);
    TheDevice->ApplyRenderState(RenderState{});
    target.Begin(0x000000);
    TheDevice->UseProgram(program, nullptr);
    plane->GetMesh()->Render(1, PrimitiveType::Triangles);
    std::vector<uint32_t> pixels = target.Read();
    TheDevice->UseProgram(nullptr, nullptr);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(target.At(pixels, x, y), inside ? 0xffffff00u : 0xff000000u) << x << ", " << y;
        }
    }
}
