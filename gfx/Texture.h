#pragma once

#include "system/EnumMapper.h"

#include <memory>

// The numbering is stored in documents.
enum class TextureFormat : int {
    RGBA8 = 0,
    RGBA16 = 1,
    RGBA16F = 2, // filled from 32-bit floats, stored as half floats
    RGBA32F = 3,
    Depth = 4,
};

// The names documents give the four colour formats, as an EnumMapper<char>
// table whose values are TextureFormat numbers.
extern const EnumEntry<char> TextureTypeNames[5];

// Bytes of one source pixel handed to CreateTexture: 4, 8, 16, 16, 4; 0 for
// a value outside the five formats.
int TextureBytesPerPixel(TextureFormat format);

// A 2D texture, plain or multisampled (4 samples). Made only by
// OpenGLAPI::CreateTexture; immutable afterwards. Destroying it deletes the
// GL name through the device so that no cache entry keeps the name.
class Texture {
public:
    Texture(unsigned int handle, int width, int height, TextureFormat format, bool multisample, bool repeat,
            bool mipmap)
        : handle(handle), width(width), height(height), format(format), multisample(multisample),
          repeat(repeat), mipmap(mipmap) {}
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const unsigned int handle;
    const int width;
    const int height;
    const TextureFormat format;
    const bool multisample; // GL_TEXTURE_2D_MULTISAMPLE, 4 samples
    const bool repeat;      // GL_REPEAT, else GL_CLAMP_TO_EDGE
    const bool mipmap;      // mipmaps generated, trilinear anisotropic filtering
};
