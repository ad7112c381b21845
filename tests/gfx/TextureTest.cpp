/*
 * Checks that the device creates textures and framebuffers whose GL storage, pixel layout,
 * sampling parameters and attachments match what was asked for, and reads each property back
 * through direct-state-access queries on the object's name. Each test starts with REQUIRE_DEVICE
 * and then works on TheDevice. The last three CreateTexture flags are multisample, repeat and
 * mipmap, as the flag checks in ParametersFollowTheFlags bear out. Framebuffer checks look at the
 * attachments and draw buffers set when the framebuffer is bound, and at whether each name is
 * deleted when its last shared_ptr goes.
 */
#include "gfx/Texture.h"
#include "gfx/FrameBuffer.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"
#include "support/OffscreenTarget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Queries by the texture's handle, so no texture unit or binding is touched. The value starts at
// 0, so a query that writes nothing reads as 0.
GLint TextureParameter(const Texture& texture, GLenum name) {
    GLint value = 0;
    glGetTextureParameteriv(texture.handle, name, &value);
    return value;
}

// Per-level query. Level 2 of a 4 x 4 texture is 1 x 1 (4, 2, 1), so a width of 1 there shows that
// the mip chain exists.
GLint LevelParameter(const Texture& texture, int level, GLenum name) {
    GLint value = 0;
    glGetTextureLevelParameteriv(texture.handle, level, name, &value);
    return value;
}

// Turns any pixel array into bytes, so inputs and read-backs compare bit for bit, floats included.
std::vector<uint8_t> AsBytes(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

} // namespace

TEST(Texture, EachFormatRoundTripsItsBgraPixels) {
    REQUIRE_DEVICE();
    // 2 x 2 images whose four pixels all differ in every channel. Float values
    // are exact in half precision so RGBA16F gives back the same bits.
    const uint8_t rgba8[16] = {1, 2, 3, 4, 10, 20, 30, 40, 50, 60, 70, 80, 200, 210, 220, 255};
    // 16 values are 2 x 2 pixels of 4 channels each. 50000, 60000 and 65535 test the top of the
    // 16-bit range.
    const uint16_t rgba16[16] = {1, 2, 3, 4, 1000, 2000, 3000, 4000, 50000, 60000, 65535, 0, 7, 8, 9, 10};
    const float floats[16] = {0.5f,   0.25f,  1.0f,    0.0f, -2.0f, 3.5f,  0.125f, 1.0f,
                              100.0f, -0.75f, 0.0625f, 0.5f, 8.0f,  16.0f, 32.0f,  64.0f};
    // One float per pixel, read back as GL_DEPTH_COMPONENT rather than BGRA.
    const float depth[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    struct Case {
        TextureFormat format;
        const void* pixels;
        size_t bytes;
        GLenum readFormat;
        GLenum readType;
    };
    // Every colour case reads back as GL_BGRA, so the bytes match only if the texture took its
    // input in blue, green, red, alpha order.
    const Case cases[] = {
        {TextureFormat::RGBA8, rgba8, sizeof(rgba8), GL_BGRA, GL_UNSIGNED_BYTE},
        {TextureFormat::RGBA16, rgba16, sizeof(rgba16), GL_BGRA, GL_UNSIGNED_SHORT},
        {TextureFormat::RGBA16F, floats, sizeof(floats), GL_BGRA, GL_FLOAT},
        {TextureFormat::RGBA32F, floats, sizeof(floats), GL_BGRA, GL_FLOAT},
        {TextureFormat::Depth, depth, sizeof(depth), GL_DEPTH_COMPONENT, GL_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // TextureBytesPerPixel is compared with the upload size, not the GPU storage. RGBA16F
        // takes 32-bit floats, so 16 bytes x 4 pixels = 64 = sizeof(floats).
        EXPECT_EQ(static_cast<size_t>(TextureBytesPerPixel(c.format)) * 4, c.bytes);
        auto texture = TheDevice->CreateTexture(2, 2, c.format, c.pixels, false, false, false);
        // ASSERT ends the test here, so a null texture is never dereferenced below.
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, 2);
        EXPECT_EQ(texture->height, 2);
        EXPECT_EQ(texture->format, c.format);
        // The buffer is exactly the input size, and that size is passed as bufSize so GL cannot
        // write past it.
        std::vector<uint8_t> readBack(c.bytes);
        glGetTextureImage(texture->handle, 0, c.readFormat, c.readType, static_cast<GLsizei>(readBack.size()),
                          readBack.data());
        EXPECT_EQ(readBack, AsBytes(c.pixels, c.bytes));
    }
    // The channel order really is blue, green, red, alpha.
    auto texture = TheDevice->CreateTexture(2, 2, TextureFormat::RGBA8, rgba8, false, false, false);
    // A read as GL_RGBA swaps red and blue. The first pixel's input bytes 1, 2, 3, 4 (B, G, R, A)
    // come back as 3, 2, 1, 4.
    uint8_t rgba[16] = {};
    glGetTextureImage(texture->handle, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(rgba), rgba);
    EXPECT_EQ(rgba[0], 3);
    EXPECT_EQ(rgba[1], 2);
    EXPECT_EQ(rgba[2], 1);
    EXPECT_EQ(rgba[3], 4);
}

TEST(Texture, FirstRowIsSampledAtTZero) {
    REQUIRE_DEVICE();
    // Row 0 red, row 1 green (BGRA bytes).
    const uint8_t pixels[8] = {0, 0, 255, 255, 0, 255, 0, 255};
    // One texel wide and two tall, so t alone chooses the row.
    auto texture = TheDevice->CreateTexture(1, 2, TextureFormat::RGBA8, pixels, false, false, false);
    // Two triangles over the whole target, corners from the vertex number.
    const char* vertex = "#version 450\n"
                         "out vec2 vTexCoord;\n"
                         "const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1),\n"
                         "                               vec2(1, 0), vec2(1, 1), vec2(0, 1));\n"
                         "void main() {\n"
                         "  vec2 corner = corners[gl_VertexID];\n"
                         "  vTexCoord = corner;\n"
                         "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                         "}\n";
    // t is exactly 0 or 1. On this clamped, linearly filtered 2-row texture, t = 0 maps to texel
    // row -0.5, which clamps to row 0 alone. t = 1 maps to row 1.5, which clamps to row 1 alone.
    // Each row comes back unblended.
    const char* fragment =
        "#version 450\nuniform sampler2D image;\nin vec2 vTexCoord;\nout vec4 color;\n"
        "void main() { color = texture(image, vec2(0.5, vTexCoord.y < 0.5 ? 0.0 : 1.0)); }\n";
    auto program = TheDevice->CreateShaderFromSource(vertex, fragment);
    ASSERT_NE(program, nullptr);
    // The program must report exactly one sampler, whose location the bind below uses.
    ASSERT_EQ(program->samplers.size(), 1u);

    // On a 2 x 2 target the fragment centres have vTexCoord.y of 0.25 and 0.75, one on each side
    // of the 0.5 split.
    OffscreenTarget target(2, 2);
    target.Begin(0);
    TheDevice->ApplyRenderState(RenderState{});
    TheDevice->UseProgram(program, nullptr);
    TheDevice->BindTexture(program->samplers[0].location, texture, 0);
    // No vertex buffer: six vertices whose positions come from gl_VertexID.
    TheDevice->Draw(nullptr, 6, PrimitiveType::Triangles, 1);
    auto read = target.Read();
    EXPECT_EQ(target.At(read, 0, 0), 0xffff0000u); // t = 0: the first row, red
    // The other row samples t = 1 and must be pure green.
    EXPECT_EQ(target.At(read, 0, 1), 0xff00ff00u);
    // Unbinds the program so later tests start without one.
    TheDevice->UseProgram(nullptr, nullptr);
}

TEST(Texture, ParametersFollowTheFlags) {
    REQUIRE_DEVICE();
    // Flags: single-sampled, repeat, mipmapped.
    auto mipmapped = TheDevice->CreateTexture(4, 4, TextureFormat::RGBA8, nullptr, false, true, true);
    EXPECT_EQ(TextureParameter(*mipmapped, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TextureParameter(*mipmapped, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(*mipmapped, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TextureParameter(*mipmapped, GL_TEXTURE_WRAP_T), GL_REPEAT);
    GLfloat anisotropy = 0.0f;
    glGetTextureParameterfv(mipmapped->handle, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    // Mipmapped textures also get 8x anisotropic filtering.
    EXPECT_EQ(anisotropy, 8.0f);
    EXPECT_EQ(LevelParameter(*mipmapped, 2, GL_TEXTURE_WIDTH), 1); // the chain was generated
    EXPECT_TRUE(mipmapped->repeat);
    EXPECT_TRUE(mipmapped->mipmap);

    // Null pixels: storage of the right size, linear filtering, clamped.
    auto plain = TheDevice->CreateTexture(8, 2, TextureFormat::RGBA16F, nullptr, false, false, false);
    EXPECT_EQ(TextureParameter(*plain, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(*plain, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(LevelParameter(*plain, 0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(LevelParameter(*plain, 0, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(LevelParameter(*plain, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);

    // Depth filters nearest even with mipmaps asked for; the chain is still made.
    auto depth = TheDevice->CreateTexture(4, 4, TextureFormat::Depth, nullptr, false, false, true);
    EXPECT_EQ(TextureParameter(*depth, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(*depth, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(LevelParameter(*depth, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(LevelParameter(*depth, 2, GL_TEXTURE_WIDTH), 1);

    // Multisampled: four samples, nothing bound to its target afterwards.
    auto multisampled = TheDevice->CreateTexture(4, 4, TextureFormat::RGBA16F, nullptr, true, true, true);
    EXPECT_TRUE(multisampled->multisample);
    EXPECT_EQ(LevelParameter(*multisampled, 0, GL_TEXTURE_SAMPLES), 4);
    EXPECT_EQ(LevelParameter(*multisampled, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
    // Starts at -1 so that a query which writes nothing fails the check.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D_MULTISAMPLE, &bound);
    EXPECT_EQ(bound, 0);
}

TEST(Texture, UnknownFormatGivesATextureWithoutStorage) {
    REQUIRE_DEVICE();
    LogCapture capture;
    // 64 zero bytes, more than any 2 x 2 format here needs, so the upload cannot overrun.
    const uint8_t pixels[64] = {};
    auto texture = TheDevice->CreateTexture(2, 2, static_cast<TextureFormat>(9), pixels, false, true, true);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Unknown texture format 9"));
    // Level 0 width of 0 means no storage was allocated, though the texture object exists.
    EXPECT_EQ(LevelParameter(*texture, 0, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(TextureBytesPerPixel(static_cast<TextureFormat>(9)), 0);
    EXPECT_EQ(TextureBytesPerPixel(static_cast<TextureFormat>(-1)), 0);
    // It binds like any other texture.
    TheDevice->BindTexture(-1, texture, 0);
    GLint bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &bound);
    EXPECT_EQ(bound, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture->handle));
}

TEST(FrameBuffer, AttachmentsDrawBuffersAndCompleteness) {
    REQUIRE_DEVICE();
    auto depth = TheDevice->CreateTexture(4, 4, TextureFormat::Depth, nullptr, false, false, false);
    auto color0 = TheDevice->CreateTexture(4, 4, TextureFormat::RGBA8, nullptr, false, false, false);
    auto color1 = TheDevice->CreateTexture(4, 4, TextureFormat::RGBA16F, nullptr, false, false, false);
    // Single-sampled colour textures are paired with this multisampled one below to make an
    // incomplete framebuffer.
    auto multisampled = TheDevice->CreateTexture(4, 4, TextureFormat::RGBA8, nullptr, true, false, false);

    // Capture starts before any framebuffer is made, so every completeness error is seen.
    LogCapture capture;
    std::shared_ptr<FrameBuffer> bothObject = TheDevice->CreateFrameBuffer(depth, color0, color1);
    std::shared_ptr<FrameBuffer> shadowObject = TheDevice->CreateFrameBuffer(depth, nullptr, nullptr);
    std::shared_ptr<FrameBuffer> onlySecondObject = TheDevice->CreateFrameBuffer(depth, nullptr, color1);
    // The GL names serve the named-framebuffer queries and BindFrameBuffer.
    const int both = FrameBufferName(bothObject);
    const int shadow = FrameBufferName(shadowObject);
    const int onlySecond = FrameBufferName(onlySecondObject);
    EXPECT_FALSE(capture.Contains("Framebuffer incomplete"));
    EXPECT_EQ(glCheckNamedFramebufferStatus(both, GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    GLint value = 0;
    glGetNamedFramebufferAttachmentParameteriv(both, GL_COLOR_ATTACHMENT1,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &value);
    EXPECT_EQ(value, static_cast<GLint>(color1->handle));
    glGetNamedFramebufferAttachmentParameteriv(onlySecond, GL_COLOR_ATTACHMENT1,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &value);
    EXPECT_EQ(value, GL_NONE); // colour 1 without colour 0 is ignored

    // Binding sets draw buffers from the attachments: colour 1 goes to draw buffer 1, and reads
    // come from colour 0.
    TheDevice->BindFrameBuffer(both);
    glGetIntegerv(GL_DRAW_BUFFER1, &value);
    EXPECT_EQ(value, GL_COLOR_ATTACHMENT1);
    glGetIntegerv(GL_READ_BUFFER, &value);
    EXPECT_EQ(value, GL_COLOR_ATTACHMENT0);
    // Depth-only: binding leaves draw buffer 0 at its default.
    TheDevice->BindFrameBuffer(shadow);
    glGetIntegerv(GL_DRAW_BUFFER0, &value);
    EXPECT_EQ(value, GL_COLOR_ATTACHMENT0); // the default, untouched
    // Returns to the default framebuffer so later code draws to it.
    TheDevice->BindFrameBuffer(0);

    // Mixed sample counts: incomplete, logged, still returned.
    std::shared_ptr<FrameBuffer> mixed = TheDevice->CreateFrameBuffer(nullptr, multisampled, color0);
    EXPECT_NE(FrameBufferName(mixed), 0);
    // The status is logged in hex, and the object keeps a non-zero name.
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Framebuffer incomplete, status: 0x8d56"));

    // Each deletes its name as it goes.
    const GLuint names[] = {bothObject->handle, shadowObject->handle, onlySecondObject->handle,
                            mixed->handle};
    bothObject.reset();
    shadowObject.reset();
    onlySecondObject.reset();
    mixed.reset();
    for (GLuint name : names) {
        // After its last reference goes, each name must no longer be a framebuffer.
        EXPECT_FALSE(glIsFramebuffer(name)) << name;
    }
}
