/*
 * Tests the registered "Texture" and "Texture file" node classes. A PNG is written to the
 * temporary folder by TempPng, and its name is set on a file node's fileName default. Reading the
 * node's value then loads the image into an RGBA8 texture, which is checked byte for byte on the
 * device. Each unreadable name must leave the node without a texture and log exactly one error,
 * and the good file reloads between cases.
 */
#include "render/TextureNodes.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "render/TestImages.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include "support/SystemFiles.h"
#include "system/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A PNG in the temporary folder, removed with the object.
class TempPng {
public:
    // The process id and tag in the name keep concurrent test processes and different tests from
    // writing the same file.
    TempPng(const char* tag, int width, int height, const std::vector<uint8_t>& rgba) {
        path = (std::filesystem::temp_directory_path() /
                ("lumo-" + std::to_string(System::ProcessId()) + "-" + tag + ".png"))
                   .string();
        // Colour type 6 at bit depth 8 is 8-bit RGBA, matching the four bytes per pixel the
        // callers pass.
        const std::string png =
            TestImages::EncodePng(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 6, 8, rgba);
        std::ofstream out(path, std::ios::binary);
        out << png;
        // False when the encoder returned nothing or the stream failed; tests assert it before
        // using the path.
        written = !png.empty() && out.good();
    }
    ~TempPng() { std::filesystem::remove(path); }

    std::string path;
    bool written = false;
};

// EXPECT_NE is used because ASSERT cannot return from a function with a value; a missing class
// yields null, which the callers' ASSERT_NE then stops on.
std::shared_ptr<TextureFileNode> NewFileNode() {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName("Texture file");
    EXPECT_NE(nodeClass, nullptr);
    return std::dynamic_pointer_cast<TextureFileNode>(nodeClass ? nodeClass->Create() : nullptr);
}

} // namespace

TEST(TextureNodes, BothClassesAreRegistered) {
    const NodeClass* staticClass = NodeRegistry::Instance().FindByName("Texture");
    ASSERT_NE(staticClass, nullptr);
    auto node = staticClass->Create();
    auto textureNode = std::dynamic_pointer_cast<StaticTextureNode>(node);
    ASSERT_NE(textureNode, nullptr);
    EXPECT_EQ(*textureNode->GetValue(), nullptr);
    EXPECT_EQ(&NodeRegistry::Instance().FindByType(*node), staticClass);

    auto fileNode = NewFileNode();
    ASSERT_NE(fileNode, nullptr);
    EXPECT_EQ(*fileNode->GetValue(), nullptr);
    // The file name is the node's own parameter, not an input: FindSlot finds it while GetInputs
    // stays empty.
    EXPECT_EQ(fileNode->FindSlot("FileName"), &fileNode->fileName);
    EXPECT_TRUE(fileNode->GetInputs().empty());
    EXPECT_TRUE(fileNode->IsComplete());
}

TEST(TextureNodes, PngWithAlphaBecomesBgraTopRowFirst) {
    REQUIRE_DEVICE();
    // 3 x 2, RGBA, every pixel different, alpha varying.
    const std::vector<uint8_t> rgba = {
        255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,   // top row
        10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120, // bottom row
    };
    TempPng png("alpha", 3, 2, rgba);
    ASSERT_TRUE(png.written);

    auto node = NewFileNode();
    ASSERT_NE(node, nullptr);
    node->fileName.DefaultNode()->SetValue(png.path);
    // Reading the value is what loads the file named just above.
    std::shared_ptr<Texture> texture = *node->GetValue();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 2);
    EXPECT_EQ(texture->format, TextureFormat::RGBA8);
    EXPECT_TRUE(texture->repeat);
    EXPECT_TRUE(texture->mipmap);
    EXPECT_FALSE(texture->multisample);

    std::vector<uint8_t> bgra(rgba.size());
    // Asking GL for BGRA makes it swap red and blue on readback, so the loop below checks both the
    // channel order and that texture row zero holds the PNG's top row.
    glGetTextureImage(texture->handle, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bgra.size()),
                      bgra.data());
    for (size_t pixel = 0; pixel < 6; ++pixel) {
        SCOPED_TRACE(pixel);
        EXPECT_EQ(bgra[pixel * 4 + 0], rgba[pixel * 4 + 2]);
        EXPECT_EQ(bgra[pixel * 4 + 1], rgba[pixel * 4 + 1]);
        EXPECT_EQ(bgra[pixel * 4 + 2], rgba[pixel * 4 + 0]);
        EXPECT_EQ(bgra[pixel * 4 + 3], rgba[pixel * 4 + 3]);
    }

    // The same name again is no change: the texture is not reloaded.
    node->fileName.DefaultNode()->SetValue(png.path);
    // The same shared_ptr coming back shows no new texture was created.
    EXPECT_EQ(*node->GetValue(), texture);
}

TEST(TextureNodes, UnreadableFilesGiveNullAndOneError) {
    REQUIRE_DEVICE();
    const std::vector<uint8_t> rgba(4 * 4, 200);
    TempPng png("good", 2, 2, rgba);
    ASSERT_TRUE(png.written);
    // Stripping the four characters of ".png" gives a base for sibling files that the final loop
    // removes by hand.
    const std::string base = png.path.substr(0, png.path.size() - 4);
    const std::string notAnImage = base + ".txt";
    const std::string gif = base + ".gif";
    const std::string pipe = base + "-pipe.png";
    std::ofstream(notAnImage, std::ios::binary) << "not an image at all";
    // The length is given explicitly because the literal holds zero bytes, at which a plain C
    // string would end.
    std::ofstream(gif, std::ios::binary) << std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    // Opening a named pipe for reading once waited for a writer forever.
    ASSERT_TRUE(MakeNamedPipe(pipe));

    auto node = NewFileNode();
    ASSERT_NE(node, nullptr);
    node->fileName.DefaultNode()->SetValue(png.path);
    // Starting from a loaded texture lets each case check that a failed load drops the old one.
    ASSERT_NE(*node->GetValue(), nullptr);

    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"/nonexistent/lumo.png", "Cannot open file for read: /nonexistent/lumo.png"},
        {notAnImage, "Cannot load image " + notAnImage + ": not a PNG or JPEG image"},
        {gif, "Cannot load image " + gif + ": it is a GIF image"},
        {pipe, "not a regular file: " + pipe},
        {std::filesystem::temp_directory_path().string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        node->fileName.DefaultNode()->SetValue(c.name);
        EXPECT_EQ(*node->GetValue(), nullptr); // the previous texture is released
        size_t errors = 0;
        for (const LogCapture::Line& line : capture.Lines()) {
            errors += line.level == LogLevel::Error ? 1 : 0;
        }
        EXPECT_EQ(errors, 1u);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.message));
        // Reloading the good file between cases gives every case the same starting texture.
        node->fileName.DefaultNode()->SetValue(png.path);
        ASSERT_NE(*node->GetValue(), nullptr);
    }
    // Back to no name: nothing is loaded and nothing logged.
    LogCapture capture;
    // An empty name clears the texture and, unlike the failure cases, logs nothing.
    node->fileName.DefaultNode()->SetValue("");
    EXPECT_EQ(*node->GetValue(), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
    for (const std::string& path : {notAnImage, gif, pipe}) {
        std::filesystem::remove(path);
    }
}
