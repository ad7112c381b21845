#include "render/TextureNodes.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A PNG in the temporary folder, removed with the object.
class TempPng {
public:
    TempPng(const char* tag, int width, int height, const std::vector<uint8_t>& rgba) {
        path = (std::filesystem::temp_directory_path() /
                ("lumo-" + std::to_string(getpid()) + "-" + tag + ".png"))
                   .string();
        written = stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
    }
    ~TempPng() { std::filesystem::remove(path); }

    std::string path;
    bool written = false;
};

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
    std::shared_ptr<Texture> texture = *node->GetValue();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 2);
    EXPECT_EQ(texture->format, TextureFormat::RGBA8);
    EXPECT_TRUE(texture->repeat);
    EXPECT_TRUE(texture->mipmap);
    EXPECT_FALSE(texture->multisample);

    std::vector<uint8_t> bgra(rgba.size());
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
    EXPECT_EQ(*node->GetValue(), texture);
}

TEST(TextureNodes, UnreadableFilesGiveNullAndALogLine) {
    REQUIRE_DEVICE();
    const std::vector<uint8_t> rgba(4 * 4, 200);
    TempPng png("good", 2, 2, rgba);
    ASSERT_TRUE(png.written);
    std::string notAnImage = png.path + ".txt";
    {
        FILE* file = std::fopen(notAnImage.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not an image at all", file);
        std::fclose(file);
    }

    auto node = NewFileNode();
    ASSERT_NE(node, nullptr);
    node->fileName.DefaultNode()->SetValue(png.path);
    ASSERT_NE(*node->GetValue(), nullptr);

    for (const std::string& name : {std::string("/nonexistent/lumo.png"), notAnImage}) {
        SCOPED_TRACE(name);
        LogCapture capture;
        node->fileName.DefaultNode()->SetValue(name);
        EXPECT_EQ(*node->GetValue(), nullptr); // the previous texture is released
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot load image " + name));
        node->fileName.DefaultNode()->SetValue(png.path);
    }
    // Back to no name: nothing is loaded and nothing logged.
    LogCapture capture;
    node->fileName.DefaultNode()->SetValue("");
    EXPECT_EQ(*node->GetValue(), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
    std::filesystem::remove(notAnImage);
}
