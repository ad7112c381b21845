#include "render/TextureNodes.h"

#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "system/Log.h"

#include <stb_image.h>

#include <utility>

LUMO_REGISTER_NODE_CLASS(StaticTextureNode, "Texture", StaticValueNode<std::shared_ptr<Texture>>)
LUMO_REGISTER_NODE_CLASS(TextureFileNode, "Texture file", TextureFileNode)

void TextureFileNode::HandleMessage(const NodeMessage& message) {
    if (message.type != MessageType::ValueChanged) {
        return;
    }
    const std::string& name = fileName.GetValue();
    // Byte by byte, each read as a signed 8-bit value: the logger's rule, no
    // code-page translation.
    std::wstring wideName;
    wideName.reserve(name.size());
    for (char c : name) {
        wideName.push_back(static_cast<wchar_t>(static_cast<signed char>(c)));
    }
    std::shared_ptr<Texture> previous = std::move(texture);
    texture = wideName.empty() ? nullptr : LoadImageTexture(wideName);
    previous.reset();
    Notify(MessageType::OutputChanged, nullptr, nullptr);
}

std::shared_ptr<Texture> LoadImageTexture(const std::wstring& path) {
    // Undo the byte widening: every character is one byte of the file name.
    std::string narrowPath;
    narrowPath.reserve(path.size());
    for (wchar_t c : path) {
        narrowPath.push_back(static_cast<char>(c));
    }
    if (!TheDevice) {
        LOG_ERROR("No graphics device to load %s into", narrowPath.c_str());
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(narrowPath.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        LOG_ERROR("Cannot load image %s: %s", narrowPath.c_str(), stbi_failure_reason());
        return nullptr;
    }
    // The decoder gives red, green, blue, alpha, top row first; textures are
    // filled in blue, green, red, alpha order with their first row at t = 0.
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
    std::shared_ptr<Texture> texture =
        TheDevice->CreateTexture(width, height, TextureFormat::RGBA8, pixels, false, true, true);
    stbi_image_free(pixels);
    return texture;
}
