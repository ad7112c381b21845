/*
 * Draws Mesh objects through a small GLSL program into an 8×8 offscreen target and checks pixels,
 * then checks how Mesh sizes its buffers. The vertex shader maps one component each of texture
 * coordinate, normal and tangent to red, green and blue, so each shared format yields a distinct
 * colour when its attribute offsets are right. The MeshDrawing fixture needs a device, builds the
 * program and target in SetUp and unbinds the program in TearDown. Draw clears to black, binds the
 * program, renders and reads the pixels back.
 */
#include "render/Mesh.h"
#include "gfx/Buffer.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "render/VertexFormat.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"
#include "support/OffscreenTarget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Every engine vertex shader declares the four inputs at their usage
// locations. The colour shows one component of each of the other three, so a
// wrong offset or a stale attribute array changes the picture; each instance
// moves one unit to the right.
const char* const vertexText =
    "#version 450\n"
    "layout (location = 0) in vec3 aPosition;\n"
    "layout (location = 1) in vec2 aTexCoord;\n"
    "layout (location = 2) in vec3 aNormal;\n"
    "layout (location = 3) in vec3 aTangent;\n"
    "out vec4 vColor;\n"
    "void main() {\n"
    "  vColor = vec4(aTexCoord.x, aNormal.y, aTangent.z, 1.0);\n"
    "  gl_Position = vec4(aPosition.x + float(gl_InstanceID), aPosition.yz, 1.0);\n"
    "}\n";
const char* const fragmentText = "#version 450\nin vec4 vColor;\nout vec4 color;\n"
                                 "void main() { color = vColor; }\n";

// The left half of the target, x in [-1, 0], as four corners.
const float corners[4][2] = {{-1, -1}, {0, -1}, {-1, 1}, {0, 1}};
// The corners are bottom-left, bottom-right, top-left and top-right, so the two triangles share
// the diagonal 1-2 and cover pixel columns 0-3 of the 8-wide target.
const uint32_t quadIndices[6] = {0, 1, 2, 1, 3, 2};

// Four corner vertices in the format, each attribute filled from the value
// table below by usage.
std::vector<float> QuadVertices(const VertexFormat& format, const std::vector<std::vector<float>>& values) {
    std::vector<float> data;
    for (const auto& corner : corners) {
        for (const VertexAttribute& attribute : format.attributes) {
            // Usage 0 is the position, and each corner gets (x, y, 0). Other usages copy their row
            // of the value table, so the format's attribute order decides the interleaving.
            if (attribute.usage == 0) {
                data.insert(data.end(), {corner[0], corner[1], 0.0f});
            } else {
                data.insert(data.end(), values[attribute.usage].begin(), values[attribute.usage].end());
            }
        }
    }
    return data;
}

class MeshDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DEVICE();
        // Without a program every draw would be meaningless, so the test stops here.
        program = TheDevice->CreateShaderFromSource(vertexText, fragmentText);
        ASSERT_NE(program, nullptr);
        target = std::make_unique<OffscreenTarget>(8, 8);
        // Starts from the default render state so state left by an earlier test does not change
        // what is drawn.
        TheDevice->ApplyRenderState(RenderState{});
    }
    void TearDown() override {
        // Guarded for a run without a device, in which nothing was bound.
        if (TheDevice) {
            TheDevice->UseProgram(nullptr, nullptr);
        }
    }
    std::vector<uint32_t> Draw(Mesh& mesh, int instances) {
        // Clearing to black means any pixel the mesh misses reads 0xff000000.
        target->Begin(0x000000);
        TheDevice->UseProgram(program, nullptr);
        mesh.Render(instances, PrimitiveType::Triangles);
        return target->Read();
    }

    std::shared_ptr<ShaderProgram> program;
    std::unique_ptr<OffscreenTarget> target;
};

} // namespace

TEST_F(MeshDrawing, EachSharedFormatLandsOnTheExpectedPixels) {
    // Per usage: unused, texture coordinate, normal, tangent.
    const std::vector<std::vector<float>> values = {{}, {1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    struct Case {
        std::shared_ptr<VertexFormat> format;
        bool indexed;
        uint32_t color; // 0xAARRGGBB; a missing usage reads 0
    };
    // The expected colours follow the value table: texcoord.x = 1 gives red, normal.y = 1 green
    // and tangent.z = 1 blue. The full format is therefore white, position-normal green and
    // position-texcoord red.
    const Case cases[] = {
        {FullVertexFormat, true, 0xffffffffu},
        {PositionNormalVertexFormat, true, 0xff00ff00u},
        {PositionTexCoordVertexFormat, true, 0xffff0000u},
        {FullVertexFormat, false, 0xffffffffu},
        {PositionTexCoordVertexFormat, false, 0xffff0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.format->mask << (c.indexed ? " indexed" : " arrays"));
        Mesh mesh;
        std::vector<float> vertices = QuadVertices(*c.format, values);
        if (c.indexed) {
            mesh.SetVertexFormat(c.format, 4);
            mesh.SetIndexCount(6);
            mesh.UploadVertices(vertices.data());
            mesh.UploadIndices(quadIndices);
        } else {
            // Unrolled into two triangles.
            std::vector<float> unrolled;
            size_t floatsPerVertex = static_cast<size_t>(c.format->stride / 4);
            for (uint32_t index : quadIndices) {
                // Each index selects floatsPerVertex floats starting at index × floatsPerVertex;
                // index 3 in the full format starts at float 33.
                auto first = vertices.begin() + static_cast<long>(index * floatsPerVertex);
                unrolled.insert(unrolled.end(), first, first + static_cast<long>(floatsPerVertex));
            }
            mesh.SetVertexFormat(c.format, 6);
            mesh.UploadVertices(unrolled.data());
        }
        // The buffer is sized exactly to stride × vertexCount: 44 × 4 = 176 bytes for the indexed
        // full quad, and 44 × 6 = 264 unrolled.
        EXPECT_EQ(mesh.vertexBuffer->Size(), c.format->stride * mesh.vertexCount);

        auto pixels = Draw(mesh, 1);
        // Rows 0 and 7, with columns 0 and 3 inside and 4 and 7 outside, check both edges of the
        // left half.
        for (int y : {0, 7}) {
            EXPECT_EQ(target->At(pixels, 0, y), c.color);
            EXPECT_EQ(target->At(pixels, 3, y), c.color);
            EXPECT_EQ(target->At(pixels, 4, y), 0xff000000u);
            EXPECT_EQ(target->At(pixels, 7, y), 0xff000000u);
        }
    }
}

TEST_F(MeshDrawing, InstancesRepeatTheMeshAndZeroInstancesDrawNothing) {
    const std::vector<std::vector<float>> values = {{}, {1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Mesh mesh;
    std::vector<float> vertices = QuadVertices(*PositionNormalVertexFormat, values);
    mesh.SetVertexFormat(PositionNormalVertexFormat, 4);
    mesh.SetIndexCount(6);
    mesh.UploadVertices(vertices.data());
    mesh.UploadIndices(quadIndices);

    // gL_InstanceID shifts the second instance one unit right onto the right half, so pixel (6, 6)
    // is lit as well as (1, 1).
    auto two = Draw(mesh, 2);
    EXPECT_EQ(target->At(two, 1, 1), 0xff00ff00u);
    EXPECT_EQ(target->At(two, 6, 6), 0xff00ff00u);
    // Zero instances leave the cleared target untouched.
    auto none = Draw(mesh, 0);
    EXPECT_EQ(target->At(none, 1, 1), 0xff000000u);
}

TEST_F(MeshDrawing, EmptyMeshDrawsNothing) {
    Mesh mesh;
    // A default mesh has made no GL vertex buffer yet (handle 0) and has an empty index buffer,
    // and rendering it must draw nothing.
    EXPECT_EQ(mesh.vertexBuffer->Handle(), 0u);
    EXPECT_TRUE(mesh.indexBuffer->IsEmpty());
    auto pixels = Draw(mesh, 1);
    EXPECT_EQ(target->At(pixels, 1, 1), 0xff000000u);

    // The count is unchanged, so not even the GL object is made.
    mesh.SetIndexCount(0);
    EXPECT_EQ(mesh.indexBuffer->Handle(), 0u);
}

TEST(Mesh, CountsResizeBuffersOnlyOnChangeAndRefuseBadSizes) {
    REQUIRE_DEVICE();
    Mesh mesh;
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.indexCount, 0);
    EXPECT_EQ(mesh.format, nullptr);

    mesh.SetVertexFormat(FullVertexFormat, 10);
    // 10 vertices × 44 bytes.
    EXPECT_EQ(mesh.vertexBuffer->Size(), 440);
    unsigned int handle = mesh.vertexBuffer->Handle();
    mesh.SetVertexFormat(PositionNormalVertexFormat, 10);
    EXPECT_EQ(mesh.vertexBuffer->Size(), 240);
    // Changing the format with the same count resizes the buffer to 10 × 24 = 240 bytes but keeps
    // the same GL buffer object.
    EXPECT_EQ(mesh.vertexBuffer->Handle(), handle);

    mesh.SetIndexCount(9);
    // Indices take 4 bytes each: 9 × 4 = 36.
    EXPECT_EQ(mesh.indexBuffer->Size(), 36);

    LogCapture capture;
    // Negative counts and counts whose byte size passes INT_MAX are each expected to log a
    // refusal; INT_MAX / 8 × 44 and INT_MAX / 2 × 4 both exceed 2^31 − 1.
    mesh.SetVertexFormat(FullVertexFormat, -1);
    mesh.SetVertexFormat(FullVertexFormat, INT_MAX / 8);
    mesh.SetIndexCount(-3);
    mesh.SetIndexCount(INT_MAX / 2);
    EXPECT_EQ(capture.Count("Refusing"), 4u);
    // The refused calls leave count, format and buffer size as the last accepted calls set them.
    EXPECT_EQ(mesh.vertexCount, 10);
    EXPECT_EQ(mesh.format, PositionNormalVertexFormat);
    EXPECT_EQ(mesh.indexCount, 9);
    EXPECT_EQ(mesh.indexBuffer->Size(), 36);
}
