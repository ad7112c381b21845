#include "render/TextureNodes.h"

#include "document/Base64.h"
#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "render/ImageDecoder.h"
#include "system/EnumMapper.h"
#include "system/File.h"
#include "system/Log.h"

#include <optional>
#include <utility>

LUMO_REGISTER_NODE_CLASS(StaticTextureNode, "Texture", StaticValueNode<std::shared_ptr<Texture>>)
LUMO_REGISTER_NODE_CLASS(TextureFileNode, "Texture file", TextureFileNode)
namespace {
void DeserializeStaticTextureNode(const JsonFields& object, const std::shared_ptr<Node>& node);
} // namespace
LUMO_REGISTER_NODE_FIELD_READER(StaticTextureNode, "Texture", DeserializeStaticTextureNode)

// The upload reads width x height pixels from the decoded bytes, so their
// number is checked first: a payload too short for its size, a negative size,
// a type outside the table, or a size over what is left of the document's
// payload budget is refused (the node keeps no texture); bytes beyond the
// image are ignored with a warning.
namespace {
void DeserializeStaticTextureNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    auto textureNode = std::dynamic_pointer_cast<StaticTextureNode>(node);
    if (!textureNode) {
        return;
    }
    const char* where = object.Where().c_str();
    int32_t width = 0;
    int32_t height = 0;
    std::string type;
    std::string base64;
    bool complete = object.Read("width", width);
    complete = object.Read("height", height) && complete;
    complete = object.Read("type", type) && complete;
    complete = object.Read("base64", base64) && complete;
    if (!complete) {
        LOG_ERROR("%s: the texture payload is incomplete; the node gets no texture", where);
        return;
    }
    int format = EnumMapper<char>::GetEnumFromString(TextureTypeNames, type);
    if (format < 0) {
        LOG_ERROR("Unknown texture type: %s", type.c_str());
        LOG_ERROR("%s: no texture is made without a known type", where);
        return;
    }
    if (width < 0 || height < 0) {
        LOG_ERROR("%s: the size %d x %d is negative; the node gets no texture", where, width, height);
        return;
    }
    std::string bytes = Base64Decode(base64);
    // Compared in pixels: width x height fits 64 bits, the byte count may not.
    uint64_t bytesPerPixel = uint64_t(TextureBytesPerPixel(static_cast<TextureFormat>(format)));
    uint64_t pixels = uint64_t(width) * uint64_t(height);
    uint64_t available = bytes.size() / bytesPerPixel;
    if (pixels > available) {
        LOG_ERROR("%s: %zu bytes of pixels for %d x %d %s at %llu bytes each; the node gets no texture",
                  where, bytes.size(), width, height, type.c_str(),
                  static_cast<unsigned long long>(bytesPerPixel));
        return;
    }
    if (bytes.size() > pixels * bytesPerPixel) {
        LOG_WARNING("%s: %zu bytes of pixels for %d x %d %s at %llu bytes each; the rest are ignored", where,
                    bytes.size(), width, height, type.c_str(),
                    static_cast<unsigned long long>(bytesPerPixel));
    }
    // The texture takes exactly width x height pixels, however many bytes
    // the text decoded to.
    if (!object.ChargePayload(pixels * bytesPerPixel, "texture")) {
        return;
    }
    if (!TheDevice) {
        LOG_ERROR("%s: no graphics device to create the texture on", where);
        return;
    }
    textureNode->SetValue(TheDevice->CreateTexture(width, height, static_cast<TextureFormat>(format),
                                                   bytes.data(), false, true, true));
}
} // namespace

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
    // Only a regular file is read; every failure below is logged once, with
    // the name.
    System::FileBuffer file = System::ReadFile(narrowPath);
    if (!file) {
        return nullptr;
    }
    std::optional<DecodedImage> image = DecodeImage(file.View(), narrowPath);
    if (!image) {
        return nullptr;
    }
    // The decoder gives the texture's own layout: blue, green, red, alpha,
    // top row first, so the first row lands at t = 0.
    return TheDevice->CreateTexture(static_cast<int>(image->width), static_cast<int>(image->height),
                                    TextureFormat::RGBA8, image->bgra.get(), false, true, true);
}
