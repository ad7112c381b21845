#include "render/TextureNodes.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "render/ImageDecoder.h"
#include "render/PayloadReaders.h"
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
LUMO_REGISTER_NODE_FIELD_READER(StaticTextureNode, "Texture", DeserializeStaticTextureNode, "width", "height",
                                "type", "base64")

// Everything the document decides is checked by ReadTexturePayload before
// the upload, which reads exactly width x height pixels.
namespace {
void DeserializeStaticTextureNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    auto textureNode = std::dynamic_pointer_cast<StaticTextureNode>(node);
    if (!textureNode) {
        return;
    }
    std::string type;
    if (const rapidjson::Value* typeValue = object.Find("type");
        typeValue && Json::Read(*typeValue, type) &&
        EnumMapper<char>::GetEnumFromString(TextureTypeNames, type) < 0) {
        LOG_ERROR("Unknown texture type: %s", type.c_str());
    }
    std::optional<TexturePayload> payload = ReadTexturePayload(object);
    if (!payload) {
        return;
    }
    if (!TheDevice) {
        LOG_ERROR("%s: no graphics device to create the texture on", object.Where().c_str());
        return;
    }
    textureNode->SetValue(TheDevice->CreateTexture(payload->width, payload->height, payload->format,
                                                   payload->pixels.data(), false, true, true));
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
