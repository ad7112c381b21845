#pragma once

#include "graph/ValueNode.h"
#include "graph/ValueSlot.h"

#include <memory>
#include <string>

class Texture;

// "Texture": a constant texture, set by the document loader from the pixels
// embedded in the document. Every SetValue replaces the texture and tells the
// dependants.
using StaticTextureNode = StaticValueNode<std::shared_ptr<Texture>>;

// "Texture file": the image file named by "FileName" as a mipmapped, repeating
// RGBA8 texture. Loads whenever the name changes (in practice while the
// document loads); the name is not an input, so the node never waits for it.
class TextureFileNode : public ValueNode<std::shared_ptr<Texture>> {
public:
    TextureFileNode() = default;

    const std::shared_ptr<Texture>* GetValue() override { return &texture; }
    void HandleMessage(const NodeMessage& message) override;

    ValueSlot<std::string> fileName{
        this, "FileName", {.input = false, .meaning = "a PNG or JPEG file, relative to the working folder"}};

private:
    std::shared_ptr<Texture> texture;
};

// Decodes a PNG or JPEG file (see DecodeImage) into a texture: 4 bytes per
// pixel in blue, green, red, alpha order, the top row of the image first (at
// t = 0), repeat wrapping, mipmaps with anisotropic filtering. Null, after one
// logged Error, when the file is not a regular file, cannot be read or
// decoded, or is over the default image limits. Each wide character of the
// path stands for one byte.
std::shared_ptr<Texture> LoadImageTexture(const std::wstring& path);
