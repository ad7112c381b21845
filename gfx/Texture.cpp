/*
 * Creates, deletes and reads back the OpenGL device's 2D textures, turning each TextureFormat into
 * a GL internal format, an upload format and type, and a source pixel size through a table indexed
 * by the enum's number. CreateTexture binds the new name on unit 0 through the device's state
 * cache, sets filtering and wrapping, allocates storage and returns an immutable Texture. The
 * Texture destructor sends deletion back through DeleteTexture while the device exists, so no
 * cache entry keeps a deleted name. ReadTextureBGRA copies level 0 of a plain texture into caller
 * memory as packed 8-bit BGRA.
 */
#include "gfx/Texture.h"

#include "gfx/OpenGLAPI.h"
#include "system/Log.h"

#include <GL/glew.h>

const EnumEntry<char> TextureTypeNames[5] = {
    {"RGBA8", 0}, {"RGBA16", 1}, {"RGBA16F", 2}, {"RGBA32F", 3}, {"", -1},
};

namespace {

// One row per TextureFormat: how GL stores the texture, how the pixels handed to CreateTexture are
// described to glTexImage2D, and how many bytes one of those pixels takes.
struct FormatInfo {
    GLenum internalFormat;
    GLenum uploadFormat;
    GLenum uploadType;
    int bytesPerPixel;
};

// Indexed by TextureFormat.
const FormatInfo formatTable[] = {
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA16, GL_BGRA, GL_UNSIGNED_SHORT, 8},
    {GL_RGBA16F, GL_BGRA, GL_FLOAT, 16},
    {GL_RGBA32F, GL_BGRA, GL_FLOAT, 16},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4},
};

// Returns null for a value outside the table, such as -1 or 5, so callers can go on without
// storage instead of reading past the end.
const FormatInfo* FindFormat(TextureFormat format) {
    int index = static_cast<int>(format);
    if (index < 0 || index >= static_cast<int>(sizeof(formatTable) / sizeof(formatTable[0]))) {
        return nullptr;
    }
    return &formatTable[index];
}

} // namespace

int TextureBytesPerPixel(TextureFormat format) {
    const FormatInfo* info = FindFormat(format);
    return info ? info->bytesPerPixel : 0;
}

Texture::~Texture() {
    if (TheDevice) {
        // Going through the device also clears any texture-unit cache entry that still holds this
        // name.
        TheDevice->DeleteTexture(handle);
    } else {
        // The device is gone (shut-down releases documents after it): there is
        // no cache left to keep true.
        glDeleteTextures(1, &handle);
    }
}

std::shared_ptr<Texture> OpenGLAPI::CreateTexture(int width, int height, TextureFormat format,
                                                  const void* pixels, bool multisample, bool repeat,
                                                  bool mipmap) {
    const FormatInfo* info = FindFormat(format);
    if (!info) {
        // The texture keeps a name but gets no storage: it samples as black
        // and binds like any other, so rendering goes on.
        LOG_ERROR("Unknown texture format %d: texture left without storage", static_cast<int>(format));
    }

    GLuint handle = 0;
    glGenTextures(1, &handle);
    // Unit 0 is made active so that the bind below lands on the unit whose cache entry
    // (textures[0] or multisampleTextures[0]) is updated with it.
    MakeTextureUnitActive(0);

    if (multisample) {
        Update(state.multisampleTextures[0], static_cast<int>(handle), [handle] {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, handle);
            return 1;
        });
        if (info) {
            // Four samples, with fixed sample locations turned off.
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, info->internalFormat, width, height,
                                    GL_FALSE);
        }
        // The target is unbound again and the cache told so, leaving unit 0 as it records.
        Update(state.multisampleTextures[0], 0, [] {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
            return 1;
        });
    } else {
        Update(state.textures[0], static_cast<int>(handle), [handle] {
            glBindTexture(GL_TEXTURE_2D, handle);
            return 1;
        });
        // Depth textures always get nearest filtering without anisotropy, whatever mipmap says,
        // though the wrap mode below still applies to them.
        if (format == TextureFormat::Depth) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        } else {
            if (mipmap) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, 8.0f);
            } else {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        if (info) {
            // With pixels null, GL allocates level 0 without filling it.
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->internalFormat), width, height, 0,
                         info->uploadFormat, info->uploadType, pixels);
            if (mipmap) {
                // Must follow the upload: the smaller levels are built from level 0's contents.
                glGenerateMipmap(GL_TEXTURE_2D);
            }
        }
    }
    // The Texture records the request as made, even when an unknown format left it without
    // storage.
    return std::make_shared<Texture>(handle, width, height, format, multisample, repeat, mipmap);
}

void OpenGLAPI::DeleteTexture(unsigned int handle) {
    // Returning on 0 also keeps cache entries that record nothing bound (0) from being turned into
    // Unknown.
    if (handle == 0) {
        return;
    }
    glDeleteTextures(1, &handle);
    // GL unbinds a deleted texture everywhere; the cache must not claim the
    // name is still bound, or a recycled name would never be bound again.
    const int name = static_cast<int>(handle);
    for (int unit = 0; unit < TextureUnitCount; ++unit) {
        if (state.textures[unit] == name) {
            state.textures[unit] = DeviceState::Unknown;
        }
        if (state.multisampleTextures[unit] == name) {
            state.multisampleTextures[unit] = DeviceState::Unknown;
        }
    }
}

bool OpenGLAPI::ReadTextureBGRA(const Texture& texture, void* data, size_t size) {
    if (texture.multisample) {
        LOG_ERROR("Cannot read back a multisampled texture");
        return false;
    }
    // Always four bytes a pixel, since GL converts to 8-bit BGRA whatever the format: 256 x 128
    // needs 131072 bytes, computed in size_t so large sizes cannot overflow int.
    const size_t needed = static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) * 4;
    if (!data || size < needed) {
        LOG_ERROR("Cannot read back a %d x %d texture into %zu bytes", texture.width, texture.height, size);
        return false;
    }
    // Rows are packed: no padding between them whatever the width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads by name, so nothing is bound and the state cache stays as it is.
    glGetTextureImage(texture.handle, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(needed), data);
    return true;
}
