/*
 * Tests node objects that carry their payload inline: "Texture" objects with width, height, type
 * and base64 pixels, and "Static Mesh" objects with format, counts and number arrays. Each case
 * writes the node object as text, wraps it with DocumentKeeping and loads it through PayloadLoad.
 * It then reads the result back from the GPU with glGetTextureImage or glGetNamedBufferSubData and
 * compares bytes, or, for a refused payload, checks that the error log names both the reason and
 * the node. Every test needs a device; one shuts the engine down to load without one, and the last
 * one loads under a byte budget shared by a document's payloads.
 */
#include "document/Base64.h"
#include "document/DocumentTestNodes.h"
#include "document/LoadDocument.h"
#include "gfx/Buffer.h"
#include "gfx/FrameBuffer.h"
#include "gfx/Texture.h"
#include "graph/Document.h"
#include "render/Mesh.h"
#include "render/StaticMeshNode.h"
#include "render/TextureNodes.h"
#include "render/VertexFormat.h"
#include "session/Engine.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Standard base64 with '=' padding. For {00, 00, ff, 80}, the first group 0x0000ff gives "AAD/".
// The last byte alone gives the group 0x800000, which gives "gA", padded to "gA==".
std::string Base64Encode(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into the low 24 bits of the group, first byte highest; missing
        // bytes stay zero.
        uint32_t group = uint32_t(bytes[i]) << 16;
        group |= i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0;
        group |= i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0;
        // One character more than the bytes left in the group, with at most three bytes counted: 3
        // bytes give 4 characters, 2 give 3 and 1 gives 2, and the rest of the four are '='.
        size_t characters = std::min<size_t>(bytes.size() - i, 3) + 1;
        for (size_t k = 0; k < 4; ++k) {
            text += k < characters ? Base64Alphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

// Copies the values' raw memory in host byte order, so a float or uint16_t payload is laid out
// just as the GPU reads it back; memcpy needs T to be trivially copyable.
template <typename T> std::vector<uint8_t> Bytes(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Loads a document holding the one node object (id 1) and returns that node,
// kept alive by the document.
class PayloadLoad {
public:
    // The node is null when the load failed or kept nothing. The root is held alongside, and the
    // document keeps the node's value alive.
    explicit PayloadLoad(const std::string& nodeObject) {
        root = LoadDocument(DocumentKeeping(nodeObject, {1}));
        auto kept = KeptNodes(root);
        node = kept.empty() ? nullptr : kept.front();
    }
    // Null when the node is not a StaticTextureNode, so a wrong node kind reads as "no texture".
    std::shared_ptr<Texture> GetTexture() const {
        auto textureNode = std::dynamic_pointer_cast<StaticTextureNode>(node);
        return textureNode ? *textureNode->GetValue() : nullptr;
    }
    std::shared_ptr<Mesh> GetMesh() const {
        auto meshNode = std::dynamic_pointer_cast<StaticMeshNode>(node);
        return meshNode ? meshNode->GetMesh() : nullptr;
    }

    std::shared_ptr<Document> root;
    std::shared_ptr<Node> node;
};

// Each argument is pasted in verbatim, so callers quote strings themselves and can pass numbers or
// other kinds to test members of the wrong kind.
std::string TextureObject(const std::string& width, const std::string& height, const std::string& type,
                          const std::string& base64) {
    return "{\"node\": \"Texture\", \"id\": 1, \"width\": " + width + ", \"height\": " + height +
           ", \"type\": " + type + ", \"base64\": " + base64 + "}";
}

// Reads mip level 0 in GL_BGRA order; size is given as the buffer size, so it must cover the whole
// image at the chosen type.
std::vector<uint8_t> TextureBytes(const Texture& texture, GLenum type, size_t size) {
    std::vector<uint8_t> bytes(size);
    glGetTextureImage(texture.handle, 0, GL_BGRA, type, static_cast<GLsizei>(size), bytes.data());
    return bytes;
}

// Reads count elements from offset 0; the count may be less than the buffer holds.
template <typename T> std::vector<T> BufferContents(const Buffer& buffer, size_t count) {
    std::vector<T> values(count);
    glGetNamedBufferSubData(buffer.Handle(), 0, static_cast<GLsizeiptr>(count * sizeof(T)), values.data());
    return values;
}

// Start of the prefix every per-node error carries; the tests add the type name and ") to get, for
// example, Node 1 ("Texture").
const char* const where = "Node 1 (\"";

} // namespace

TEST(EmbeddedTexture, OnePixelRgba8KeepsItsChannels) {
    REQUIRE_DEVICE();
    // "AAD/gA==" decodes to the four bytes 00 00 ff 80, one RGBA8 pixel.
    PayloadLoad load(TextureObject("1", "1", "\"RGBA8\"", "\"AAD/gA==\""));
    auto texture = load.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, TextureFormat::RGBA8);
    // Embedded textures are made repeating and mipmapped but not multisampled.
    EXPECT_TRUE(texture->repeat);
    EXPECT_TRUE(texture->mipmap);
    EXPECT_FALSE(texture->multisample);
    EXPECT_EQ(TextureBytes(*texture, GL_UNSIGNED_BYTE, 4), (std::vector<uint8_t>{0x00, 0x00, 0xff, 0x80}));
}

TEST(EmbeddedTexture, EveryTypeUploadsItsRows) {
    REQUIRE_DEVICE();
    // 2 x 2 pixels; rows run from t = 0 up, as stored.
    const std::vector<uint16_t> shorts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 16 floats make 2 x 2 pixels of four channels. Every value is exact in a half float, so the
    // RGBA16F round trip gives back the same bytes. The RGBA16F case takes the same 32-bit floats,
    // 16 bytes a pixel, as RGBA32F does.
    const std::vector<float> floats = {0.5f, 1.0f, 2.0f,  4.0f, -1.0f, 0.25f, 8.0f,   0.0f,
                                       3.0f, 6.0f, 0.75f, 1.5f, 10.0f, -2.0f, 0.125f, 1.0f};
    struct Case {
        const char* type;
        TextureFormat format;
        std::vector<uint8_t> bytes;
        GLenum readType;
    };
    const Case cases[] = {
        {"RGBA8", TextureFormat::RGBA8,
         Bytes(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         GL_UNSIGNED_BYTE},
        {"RGBA16", TextureFormat::RGBA16, Bytes(shorts), GL_UNSIGNED_SHORT},
        {"RGBA16F", TextureFormat::RGBA16F, Bytes(floats), GL_FLOAT},
        {"RGBA32F", TextureFormat::RGBA32F, Bytes(floats), GL_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PayloadLoad load(
            TextureObject("2", "2", std::string("\"") + c.type + "\"", "\"" + Base64Encode(c.bytes) + "\""));
        auto texture = load.GetTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, c.format);
        // The read type gives each channel the same width as in the payload, so the read-back
        // bytes can be compared with the payload directly.
        EXPECT_EQ(TextureBytes(*texture, c.readType, c.bytes.size()), c.bytes);
    }
}

TEST(EmbeddedTexture, MalformedPayloadsAreRefusedWithTheNodeNamed) {
    REQUIRE_DEVICE();
    // 16 bytes of 7: enough for 2 x 2 RGBA8 and too few for anything larger or wider.
    const std::string fourPixels = "\"" + Base64Encode(std::vector<uint8_t>(16, 7)) + "\"";
    struct Case {
        const char* what;
        std::string object;
        const char* message;
    };
    // "short" needs 2 * 3 * 4 = 24 bytes and gets 16. "short float" needs 2 * 2 * 16 = 64. "bad
    // characters" decodes only up to the blank, giving 3 bytes. A non-integer width or non-string
    // type counts as an incomplete payload rather than as a bad value.
    const Case cases[] = {
        {"short", TextureObject("2", "3", "\"RGBA8\"", fourPixels),
         "16 bytes of pixels for 2 x 3 RGBA8 at 4 bytes each; the node gets no texture"},
        {"short float", TextureObject("2", "2", "\"RGBA32F\"", fourPixels),
         "for 2 x 2 RGBA32F at 16 bytes each; the node gets"},
        {"absurd", TextureObject("2000000000", "2000000000", "\"RGBA32F\"", fourPixels),
         "the size 2000000000 x 2000000000 is over the limit of 16384 pixels a side"},
        {"negative width", TextureObject("-2", "2", "\"RGBA8\"", fourPixels), "the size -2 x 2 is negative"},
        {"negative both", TextureObject("-4", "-1", "\"RGBA8\"", fourPixels), "the size -4 x -1 is negative"},
        {"unknown type", TextureObject("2", "2", "\"RGBA9\"", fourPixels),
         "no texture is made without a known type"},
        {"depth is no document type", TextureObject("2", "2", "\"Depth\"", fourPixels),
         "without a known type"},
        {"case matters", TextureObject("2", "2", "\"rgba8\"", fourPixels), "without a known type"},
        {"width not integer", TextureObject("2.5", "2", "\"RGBA8\"", fourPixels),
         "the texture payload is incomplete"},
        {"type not string", TextureObject("2", "2", "0", fourPixels), "the texture payload is incomplete"},
        {"no pixels", "{\"node\": \"Texture\", \"id\": 1, \"width\": 1, \"height\": 1, \"type\": \"RGBA8\"}",
         "\"base64\" is missing"},
        {"bad characters", TextureObject("2", "2", "\"RGBA8\"", "\"AAAA AAAA\""), "3 bytes of pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        PayloadLoad load(c.object);
        // A refused payload still leaves the node in the document, just without a texture.
        ASSERT_NE(load.node, nullptr);
        EXPECT_EQ(load.GetTexture(), nullptr);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.message));
        EXPECT_TRUE(capture.Contains(LogLevel::Error, std::string(where) + "Texture\")"));
    }
    // A separate load checks that an unknown type also logs the type's own text.
    LogCapture capture;
    PayloadLoad unknown(TextureObject("2", "2", "\"RGBA9\"", fourPixels));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Unknown texture type: RGBA9"));
}

TEST(EmbeddedTexture, ExtraBytesAreCutAndEmptyImagesAllowed) {
    REQUIRE_DEVICE();
    LogCapture capture;
    // 8 bytes for one RGBA8 pixel: only the first 4 are uploaded, and the excess is a warning, not
    // an error.
    PayloadLoad longer(
        TextureObject("1", "1", "\"RGBA8\"", "\"" + Base64Encode({1, 2, 3, 4, 5, 6, 7, 8}) + "\""));
    auto texture = longer.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(TextureBytes(*texture, GL_UNSIGNED_BYTE, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(
        capture.Contains(LogLevel::Warning, "8 bytes of pixels for 1 x 1 RGBA8 at 4 bytes each; the rest"));

    // Width 0 makes 0 * 5 pixels, so an empty base64 string is exactly enough, and a texture is
    // still made.
    PayloadLoad empty(TextureObject("0", "5", "\"RGBA16F\"", "\"\""));
    ASSERT_NE(empty.GetTexture(), nullptr);
    EXPECT_EQ(empty.GetTexture()->width, 0);
}

namespace {

// The members are pasted after the id, so a case can leave any of them out.
std::string MeshObject(const std::string& members) {
    return "{\"node\": \"Static Mesh\", \"id\": 1, " + members + "}";
}

} // namespace

TEST(EmbeddedMesh, VerticesAndIndicesReachTheBuffers) {
    REQUIRE_DEVICE();
    struct Case {
        const char* what;
        std::string members;
        int stride;
        int vertexCount;
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
    };
    // The format bits set the stride: 1 gives 12 bytes and 7 gives 32 (8 floats). Bit 16 adds
    // nothing, so 17 stays 12, and 15 gives 44. Arrays are padded with zeros or cut to stride *
    // vertexcount floats and indexcount indices. Elements that are not numbers, and index values
    // that are not unsigned integers, read as 0.
    const Case cases[] = {
        {"three positions",
         "\"format\": 1, \"vertexcount\": 3, \"vertices\": [1, 2, 3, 4, 5, 6, 7, 8, 9.5]",
         12,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9.5f},
         {}},
        {"position, texture coordinate, normal",
         "\"format\": 7, \"vertexcount\": 1, \"vertices\": [1, 2, 3, 4, 5, 6, 7, 8]",
         32,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         {}},
        {"high bits add nothing",
         "\"format\": 17, \"vertexcount\": 1, \"vertices\": [0.5, 0.25, 0.125]",
         12,
         1,
         {0.5f, 0.25f, 0.125f},
         {}},
        {"indexed",
         "\"format\": 1, \"vertexcount\": 3, \"vertices\": [0, 0, 0, 1, 0, 0, 0, 1, 0], "
         "\"indexcount\": 3, \"indices\": [2, 0, 1]",
         12,
         3,
         {0, 0, 0, 1, 0, 0, 0, 1, 0},
         {2, 0, 1}},
        {"short arrays padded with zeros",
         "\"format\": 1, \"vertexcount\": 2, \"vertices\": [1, 2], \"indexcount\": 4, \"indices\": [1]",
         12,
         2,
         {1, 2, 0, 0, 0, 0},
         {1, 0, 0, 0}},
        {"long arrays cut",
         "\"format\": 1, \"vertexcount\": 1, \"vertices\": [1, 2, 3, 4, 5], "
         "\"indexcount\": 1, \"indices\": [0, 7, 9]",
         12,
         1,
         {1, 2, 3},
         {0}},
        {"elements of the wrong kind read as 0",
         "\"format\": 1, \"vertexcount\": 1, \"vertices\": [1, \"x\", 3], "
         "\"indexcount\": 2, \"indices\": [-1, 0.5]",
         12,
         1,
         {1, 0, 3},
         {0, 0}},
        {"empty", "\"format\": 15, \"vertexcount\": 0, \"vertices\": []", 44, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PayloadLoad load(MeshObject(c.members));
        auto mesh = load.GetMesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->format, nullptr);
        EXPECT_EQ(mesh->format->stride, c.stride);
        EXPECT_EQ(mesh->vertexCount, c.vertexCount);
        // The vertex buffer holds exactly stride * vertexCount bytes, so padding and cutting
        // happen before upload.
        EXPECT_EQ(mesh->vertexBuffer->Size(), c.stride * c.vertexCount);
        EXPECT_EQ(BufferContents<float>(*mesh->vertexBuffer, c.vertices.size()), c.vertices);
        EXPECT_EQ(mesh->indexCount, static_cast<int>(c.indices.size()));
        // The index buffer is empty exactly when the mesh has no indices.
        EXPECT_EQ(mesh->indexBuffer->IsEmpty(), c.indices.empty());
        EXPECT_EQ(BufferContents<uint32_t>(*mesh->indexBuffer, c.indices.size()), c.indices);
    }
}

TEST(EmbeddedMesh, MalformedPayloadsAreRefusedWithTheNodeNamed) {
    REQUIRE_DEVICE();
    struct Case {
        const char* what;
        std::string members;
        const char* message;
    };
    // Indices are checked against vertexcount after padding. That is why two padded zeros with no
    // vertices fail at index 0. A count past an int's range is an incomplete payload, not an
    // out-of-range count.
    const Case cases[] = {
        {"index past the vertices",
         "\"format\": 1, \"vertexcount\": 2, \"vertices\": [], \"indexcount\": 3, "
         "\"indices\": [0, 1, 2]",
         "index 2 is 2, but there are only 2 vertices"},
        {"huge index",
         "\"format\": 1, \"vertexcount\": 1, \"vertices\": [], \"indexcount\": 1, "
         "\"indices\": [4294967295]",
         "index 0 is 4294967295"},
        {"padding indices without vertices",
         "\"format\": 1, \"vertexcount\": 0, \"vertices\": [], "
         "\"indexcount\": 2, \"indices\": []",
         "index 0 is 0, but there are only 0 vertices"},
        {"negative vertex count", "\"format\": 1, \"vertexcount\": -3, \"vertices\": [1, 2, 3]",
         "\"vertexcount\" -3 is out of range"},
        {"absurd vertex count", "\"format\": 15, \"vertexcount\": 2000000000, \"vertices\": [1]",
         "\"vertexcount\" 2000000000 is out of range"},
        {"negative index count",
         "\"format\": 1, \"vertexcount\": 1, \"vertices\": [], \"indexcount\": -1, "
         "\"indices\": []",
         "\"indexcount\" -1 is out of range"},
        {"absurd index count",
         "\"format\": 1, \"vertexcount\": 1, \"vertices\": [], \"indexcount\": 2147483647, "
         "\"indices\": []",
         "\"indexcount\" 2147483647 is out of range"},
        {"indices without a count", "\"format\": 1, \"vertexcount\": 1, \"vertices\": [], \"indices\": [0]",
         "\"indexcount\" is missing"},
        {"indices not an array",
         "\"format\": 1, \"vertexcount\": 1, \"vertices\": [], \"indexcount\": 1, "
         "\"indices\": 0",
         "the index list is unusable"},
        {"vertices not an array", "\"format\": 1, \"vertexcount\": 1, \"vertices\": {}",
         "the mesh payload is incomplete"},
        {"no format", "\"vertexcount\": 1, \"vertices\": [1, 2, 3]", "\"format\" is missing"},
        {"count too large for an int", "\"format\": 1, \"vertexcount\": 4294967296, \"vertices\": []",
         "the mesh payload is incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        PayloadLoad load(MeshObject(c.members));
        ASSERT_NE(load.node, nullptr);
        EXPECT_EQ(load.GetMesh(), nullptr);
        // As with textures, each refusal logs both its reason and the node prefix with the type
        // name.
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.message));
        EXPECT_TRUE(capture.Contains(LogLevel::Error, std::string(where) + "Static Mesh\")"));
    }
}

TEST(EmbeddedMesh, DocumentMeshDraws) {
    REQUIRE_DEVICE();
    // One triangle over the lower left half of clip space, drawn indexed.
    PayloadLoad load(
        MeshObject("\"format\": 1, \"vertexcount\": 3, \"vertices\": [-1, -1, 0, 1, -1, 0, -1, 1, 0], "
                   "\"indexcount\": 3, \"indices\": [0, 1, 2]"));
    auto mesh = load.GetMesh();
    ASSERT_NE(mesh, nullptr);
    auto program = TheDevice->CreateShaderFromSource(
        "#version 450\nlayout (location = 0) in vec3 aPosition;\n"
        "void main() { gl_Position = vec4(aPosition, 1.0); }\n",
        "#version 450\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n");
    ASSERT_NE(program, nullptr);
    const int size = 4;
    auto target = TheDevice->CreateTexture(size, size, TextureFormat::RGBA8, nullptr, false, false, false);
    std::shared_ptr<FrameBuffer> frameBuffer = TheDevice->CreateFrameBuffer(nullptr, target, nullptr);
    TheDevice->BindFrameBuffer(FrameBufferName(frameBuffer));
    TheDevice->SetViewport(0, 0, size, size, 0.0f, 1.0f);
    TheDevice->ApplyRenderState(RenderState{});
    TheDevice->Clear(true, false, 0);
    TheDevice->UseProgram(program, nullptr);
    mesh->Render(1, PrimitiveType::Triangles);
    TheDevice->UseProgram(nullptr, nullptr);
    std::vector<uint8_t> pixels(size * size * 4);
    glGetTextureImage(target->handle, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                      pixels.data());
    // Byte 0 is the blue channel of the first pixel in the GL_BGRA read-back; the shader writes
    // white, so it is 255.
    EXPECT_EQ(pixels[0], 255);                   // (0, 0): inside
    EXPECT_EQ(pixels[(size * size - 1) * 4], 0); // (3, 3): outside
    // Rebinds the default frame buffer so later tests do not draw into this local target.
    TheDevice->BindFrameBuffer(0);
}

TEST(EmbeddedPayloads, WithoutTheDeviceNothingIsCreated) {
    REQUIRE_DEVICE();
    // With the engine shut down there is no device. The loads still keep their nodes, but each
    // payload logs an error and is left unmade.
    EngineShutdown();
    LogCapture capture;
    PayloadLoad mesh(MeshObject("\"format\": 1, \"vertexcount\": 1, \"vertices\": [1, 2, 3]"));
    PayloadLoad texture(TextureObject("1", "1", "\"RGBA8\"", "\"AAD/gA==\""));
    // The engine is started again and its render state reset, so the tests that follow get a
    // working device.
    EngineStartup();
    TheDevice->ResetRenderState();
    EXPECT_EQ(mesh.GetMesh(), nullptr);
    EXPECT_EQ(texture.GetTexture(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "no graphics device to create the mesh on"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "no graphics device to create the texture on"));
}

// Each payload below its own cap, together over the document's budget: the
// one that would go over is refused with its node named, and payloads after it
// that still fit are made. Only the counts are charged, never the listed
// numbers, since the arrays are padded to the counts.
TEST(EmbeddedPayloads, ADocumentSharesOneBudget) {
    REQUIRE_DEVICE();
    auto mesh = [](int id, int vertexCount) {
        return "{\"node\": \"Static Mesh\", \"id\": " + std::to_string(id) +
               ", \"format\": 1, \"vertexcount\": " + std::to_string(vertexCount) + ", \"vertices\": []}";
    };
    auto texture = [](int id, int side) {
        return "{\"node\": \"Texture\", \"id\": " + std::to_string(id) +
               ", \"width\": " + std::to_string(side) + ", \"height\": " + std::to_string(side) +
               ", \"type\": \"RGBA8\", \"base64\": \"" +
               Base64Encode(std::vector<uint8_t>(size_t(side) * side * 4, 7)) + "\"}";
    };
    // Sizes: meshes 12 bytes a vertex, textures 4 bytes a pixel.
    const std::string nodes = mesh(1, 10) + ",\n" +   // 120, total 120
                              mesh(2, 10) + ",\n" +   // 120, total 240
                              mesh(3, 10) + ",\n" +   // 120 refused
                              texture(4, 2) + ",\n" + // 16, total 256
                              texture(5, 4) + ",\n" + // 64 refused
                              mesh(6, 3) + ",\n" +    // 36, total 292
                              "{\"node\": \"Static Mesh\", \"id\": 7, \"format\": 1, \"vertexcount\": 1, "
                              "\"vertices\": [], \"indexcount\": 2, \"indices\": []}"; // 12 + 8 refused
    LogCapture capture;
    // The second argument is the document's payload budget in bytes.
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(nodes, {1, 2, 3, 4, 5, 6, 7}), 300);
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 7u);
    // Kept nodes come back in keep order, so index i holds node i + 1.
    auto meshOf = [&](size_t i) {
        return std::dynamic_pointer_cast<StaticMeshNode>(kept[i])->GetMesh();
    };
    auto textureOf = [&](size_t i) {
        return *std::dynamic_pointer_cast<StaticTextureNode>(kept[i])->GetValue();
    };
    EXPECT_NE(meshOf(0), nullptr);
    EXPECT_NE(meshOf(1), nullptr);
    EXPECT_EQ(meshOf(2), nullptr);
    EXPECT_NE(textureOf(3), nullptr);
    EXPECT_EQ(textureOf(4), nullptr);
    EXPECT_NE(meshOf(5), nullptr);
    EXPECT_EQ(meshOf(6), nullptr);

    std::vector<std::string> errors;
    for (const LogCapture::Line& line : capture.Lines()) {
        if (line.level == LogLevel::Error) {
            errors.push_back(line.text);
        }
    }
    // Exactly three errors: the three refusals, and nothing else in the load logs an error.
    ASSERT_EQ(errors.size(), 3u);
    const char* const expected[] = {
        "Node 3 (\"Static Mesh\"): the mesh of 120 bytes would take the document's embedded payloads past "
        "their "
        "budget of 300 bytes (240 used); the node gets no mesh",
        "Node 5 (\"Texture\"): the texture of 64 bytes would take the document's embedded payloads past "
        "their "
        "budget of 300 bytes (256 used); the node gets no texture",
        "Node 7 (\"Static Mesh\"): the mesh of 20 bytes would take the document's embedded payloads past "
        "their "
        "budget of 300 bytes (292 used); the node gets no mesh",
    };
    for (size_t i = 0; i < errors.size(); ++i) {
        // ends_with lets the log line carry any prefix before the node's message.
        EXPECT_TRUE(errors[i].ends_with(expected[i])) << errors[i];
    }

    // The budget belongs to one load: the next document starts afresh.
    std::shared_ptr<Document> again = LoadDocument(DocumentKeeping(mesh(1, 20), {1}), 300);
    ASSERT_EQ(KeptNodes(again).size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<StaticMeshNode>(KeptNodes(again)[0])->GetMesh(), nullptr);
}
