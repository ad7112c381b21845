#include "BuilderFixture.h"
#include "gfx/Buffer.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "shaders/BufferNode.h"
#include "support/DeviceTestContext.h"
#include "support/OffscreenTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<BufferNode> BufferWith(const char* name, const std::vector<float>& values) {
    auto buffer = std::make_shared<Buffer>();
    buffer->SetData(values.data(), static_cast<int>(values.size() * sizeof(float)));
    auto node = std::make_shared<BufferNode>();
    node->SetName(name);
    node->SetBuffer(buffer);
    return node;
}

} // namespace

// Both stages index an unsized storage array with a run-time value: the
// vertex stage takes its corners from one buffer by gl_VertexID, the fragment
// stage its colour from another by pixel column. The drawn pixels can only
// come from the two buffers, so each block must have been reflected, bound
// and filled.
TEST_F(BuilderTest, BufferParametersIndexedAtRunTimeDraw) {
    REQUIRE_DEVICE();
    auto vertex = Stub(":name \"corners from buffer\"\n"
                       ":param buffer corners\n"
                       "SHADER {\n"
                       "  gl_Position = vec4(corners[gl_VertexID].xy, 0.0, 1.0);\n"
                       "}\n");
    auto fragment = Stub(":name \"colours from buffer\"\n"
                         ":param buffer colours\n"
                         ":output vec4 GBufferTargetA\n"
                         "SHADER {\n"
                         "  GBufferTargetA = colours[int(gl_FragCoord.x)];\n"
                         "}\n");
    // Two triangles over x in [-1, 0.5]: the first three of four pixel
    // columns, both rows.
    auto corners = BufferWith(
        "corners", {-1, -1, 0, 0, 0.5f, -1, 0, 0, -1, 1, 0, 0, 0.5f, -1, 0, 0, 0.5f, 1, 0, 0, -1, 1, 0, 0});
    auto colours = BufferWith("colours", {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(vertex->GetParamSlot("corners")->Connect(corners));
    ASSERT_TRUE(fragment->GetParamSlot("colours")->Connect(colours));

    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(vertex, fragment);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->buffers.size(), 2u);
    std::shared_ptr<ShaderProgram> program =
        TheDevice->CreateShaderFromSource(source->vertexSource.c_str(), source->fragmentSource.c_str());
    ASSERT_NE(program, nullptr) << source->vertexSource << source->fragmentSource;
    // Paired by name, as a pass pairs them; each block on a binding point of its own.
    ASSERT_EQ(program->storageBlocks.size(), 2u) << source->vertexSource;
    EXPECT_NE(program->storageBlocks[0].binding, program->storageBlocks[1].binding);

    OffscreenTarget target(4, 2);
    target.Begin(0x404040);
    TheDevice->ApplyRenderState(RenderState{});
    TheDevice->UseProgram(program, nullptr);
    for (const SourceBuffer& buffer : source->buffers) {
        auto block = std::find_if(program->storageBlocks.begin(), program->storageBlocks.end(),
                                  [&](const StorageBlockInfo& b) { return b.name == buffer.name; });
        ASSERT_NE(block, program->storageBlocks.end()) << buffer.name;
        TheDevice->BindStorageBuffer(block->binding,
                                     *std::static_pointer_cast<BufferNode>(buffer.node)->GetValue());
    }
    TheDevice->Draw(nullptr, 6, PrimitiveType::Triangles, 1);
    std::vector<uint32_t> pixels = target.Read();
    TheDevice->UseProgram(nullptr, nullptr);
    TheDevice->BindFrameBuffer(0);

    const uint32_t expected[4] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xff404040u};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(target.At(pixels, x, y), expected[x]) << "pixel " << x << ", " << y;
        }
    }
}
