#include "gfx/OpenGLAPI.h"

#include "gfx/Buffer.h"
#include "gfx/ShaderProgram.h"
#include "gfx/Texture.h"
#include "system/Log.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

std::unique_ptr<OpenGLAPI> TheDevice;

namespace {

struct VersionEntry {
    const GLboolean* flag;
    const wchar_t* text;
};

// Ascending: the last entry whose flag is set is the version reported.
const VersionEntry versionTable[] = {
    {&__GLEW_VERSION_1_1, L"1.1"}, {&__GLEW_VERSION_1_2, L"1.2"}, {&__GLEW_VERSION_1_2_1, L"1.2.1"},
    {&__GLEW_VERSION_1_3, L"1.3"}, {&__GLEW_VERSION_1_4, L"1.4"}, {&__GLEW_VERSION_1_5, L"1.5"},
    {&__GLEW_VERSION_2_0, L"2.0"}, {&__GLEW_VERSION_2_1, L"2.1"}, {&__GLEW_VERSION_3_0, L"3.0"},
    {&__GLEW_VERSION_3_1, L"3.1"}, {&__GLEW_VERSION_3_2, L"3.2"}, {&__GLEW_VERSION_3_3, L"3.3"},
    {&__GLEW_VERSION_4_0, L"4.0"}, {&__GLEW_VERSION_4_1, L"4.1"}, {&__GLEW_VERSION_4_2, L"4.2"},
    {&__GLEW_VERSION_4_3, L"4.3"}, {&__GLEW_VERSION_4_4, L"4.4"}, {&__GLEW_VERSION_4_5, L"4.5"},
};

// The window layer loads the entry points as soon as its context is current;
// loading them again would be harmless but is skipped. Without an X display
// GLEW reports "no GLX display" after loading everything, which is no failure.
bool InitializeLoader() {
    if (GLEW_VERSION_1_1) {
        return true;
    }
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    return result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
}

GLenum PrimitiveMode(PrimitiveType primitive) {
    switch (primitive) {
    case PrimitiveType::Triangles:
        return GL_TRIANGLES;
    case PrimitiveType::Lines:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    }
    return GL_POINTS;
}

int QueryInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

DeviceLimits QueryLimits() {
    DeviceLimits limits;
    limits.maxTextureSize = QueryInteger(GL_MAX_TEXTURE_SIZE);
    limits.maxRenderbufferSize = QueryInteger(GL_MAX_RENDERBUFFER_SIZE);
    limits.maxFramebufferWidth = QueryInteger(GL_MAX_FRAMEBUFFER_WIDTH);
    limits.maxFramebufferHeight = QueryInteger(GL_MAX_FRAMEBUFFER_HEIGHT);
    limits.maxSamples = QueryInteger(GL_MAX_SAMPLES);
    limits.maxColorTextureSamples = QueryInteger(GL_MAX_COLOR_TEXTURE_SAMPLES);
    limits.maxDepthTextureSamples = QueryInteger(GL_MAX_DEPTH_TEXTURE_SAMPLES);
    return limits;
}

} // namespace

int DeviceLimits::MaxTargetWidth() const {
    return std::min(maxTextureSize, maxFramebufferWidth);
}

int DeviceLimits::MaxTargetHeight() const {
    return std::min(maxTextureSize, maxFramebufferHeight);
}

int DeviceLimits::MaxTargetSamples() const {
    return std::min(maxColorTextureSamples, maxDepthTextureSamples);
}

std::string DeviceLimits::Describe() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "textures up to %d x %d pixels (GL_MAX_TEXTURE_SIZE), framebuffers up to %d x %d, "
                  "renderbuffers up to %d (GL_MAX_RENDERBUFFER_SIZE), %d samples (GL_MAX_SAMPLES %d)",
                  maxTextureSize, maxTextureSize, maxFramebufferWidth, maxFramebufferHeight,
                  maxRenderbufferSize, MaxTargetSamples(), maxSamples);
    return text;
}

OpenGLAPI::OpenGLAPI() {
    if (!InitializeLoader()) {
        LOG_ERROR("Cannot initialize OpenGL.");
    } else {
        const wchar_t* version = nullptr;
        for (const VersionEntry& entry : versionTable) {
            if (*entry.flag) {
                version = entry.text;
            }
        }
        if (version) {
            LUMO_LOG_WIDE(LogLevel::Info, L"OpenGL version %ls found.", version);
        } else {
            LUMO_LOG_WIDE(LogLevel::Error, L"OpenGL not found at all.");
        }
        if (!GLEW_VERSION_4_5) {
            LUMO_LOG_WIDE(LogLevel::Error, L"Sorry, OpenGL 4.5 needed at least.");
        }
    }
    if (GLEW_VERSION_4_5) {
        glCreateVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        // Once: the render targets are checked against them at start-up,
        // and they do not change while the context lives.
        limits = QueryLimits();
    }
    ResetRenderState();
}

OpenGLAPI::~OpenGLAPI() {
    if (vertexArray != 0) {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
    }
}

void OpenGLAPI::ResetRenderState() {
    // Each step first stores a value that differs from the target, so the
    // setter is sure to reach GL whatever state the context is in.
    faceMode = FaceMode::CullBack;
    SetFaceMode(FaceMode::NoCulling);
    blendMode = BlendMode::Additive;
    blendEnabled = true;
    SetBlendMode(BlendMode::None);
    depthTest = true;
    ApplyRenderState(RenderState{false, FaceMode::NoCulling, BlendMode::None});
    clearColor = 1;
    SetClearColor(0);
    colorWrites = false;
    SetColorWrites(true);
    glDepthMask(GL_TRUE);

    boundFrameBuffer = -1;
    boundVertexBuffer = -1;
    boundIndexBuffer = -1;
    activeTextureUnit = -1;
    for (int unit = 0; unit < TextureUnitCount; ++unit) {
        boundTextures[unit] = -1;
        boundMultisampleTextures[unit] = -1;
    }
    for (int& enabled : attributeEnabled) {
        enabled = -1;
    }
    for (AttributePointer& pointer : attributePointers) {
        pointer = AttributePointer{};
    }
}

void OpenGLAPI::SetFaceMode(FaceMode mode) {
    if (mode == faceMode) {
        return;
    }
    switch (mode) {
    case FaceMode::CullFront:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        Issued();
        Issued();
        break;
    case FaceMode::CullBack:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        Issued();
        Issued();
        break;
    case FaceMode::NoCulling:
        glDisable(GL_CULL_FACE);
        Issued();
        break;
    }
    faceMode = mode;
}

void OpenGLAPI::SetBlendMode(BlendMode mode) {
    if (mode == blendMode) {
        return;
    }
    switch (mode) {
    case BlendMode::None:
        if (blendEnabled) {
            glDisable(GL_BLEND);
            Issued();
            blendEnabled = false;
        }
        break;
    case BlendMode::Additive:
    case BlendMode::Alpha:
        if (!blendEnabled) {
            glEnable(GL_BLEND);
            Issued();
            blendEnabled = true;
        }
        if (mode == BlendMode::Additive) {
            glBlendFunc(GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        Issued();
        break;
    }
    blendMode = mode;
}

void OpenGLAPI::ApplyRenderState(const RenderState& state) {
    if (state.depthTest != depthTest) {
        if (state.depthTest) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            Issued();
            Issued();
        } else {
            glDisable(GL_DEPTH_TEST);
            Issued();
        }
        depthTest = state.depthTest;
    }
    SetFaceMode(state.faceMode);
    SetBlendMode(state.blendMode);
}

void OpenGLAPI::SetColorWrites(bool on) {
    if (on == colorWrites) {
        return;
    }
    const GLboolean mask = on ? GL_TRUE : GL_FALSE;
    glColorMask(mask, mask, mask, mask);
    Issued();
    colorWrites = on;
}

void OpenGLAPI::SetClearColor(int rgb) {
    if (rgb == clearColor) {
        return;
    }
    glClearColor(static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                 static_cast<float>((rgb >> 8) & 0xff) / 255.0f, static_cast<float>(rgb & 0xff) / 255.0f,
                 1.0f);
    Issued();
    clearColor = rgb;
}

void OpenGLAPI::BindFrameBuffer(int frameBuffer) {
    if (frameBuffer == boundFrameBuffer) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
    Issued();
    boundFrameBuffer = frameBuffer;
}

void OpenGLAPI::BindVertexBuffer(const std::shared_ptr<Buffer>& buffer) {
    int handle = buffer ? static_cast<int>(buffer->Handle()) : 0;
    if (handle == boundVertexBuffer) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(handle));
    Issued();
    boundVertexBuffer = handle;
}

void OpenGLAPI::MakeTextureUnitActive(int unit) {
    if (unit == activeTextureUnit) {
        return;
    }
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    Issued();
    activeTextureUnit = unit;
}

void OpenGLAPI::BindTexture(int samplerLocation, const std::shared_ptr<Texture>& texture, int unit) {
    if (unit < 0 || unit >= TextureUnitCount) {
        LOG_ERROR("Texture unit %d out of range", unit);
        return;
    }
    MakeTextureUnitActive(unit);
    if (!texture) {
        if (boundTextures[unit] != 0) {
            glBindTexture(GL_TEXTURE_2D, 0);
            Issued();
            boundTextures[unit] = 0;
        }
    } else if (texture->multisample) {
        int handle = static_cast<int>(texture->handle);
        if (boundMultisampleTextures[unit] != handle) {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture->handle);
            Issued();
            boundMultisampleTextures[unit] = handle;
        }
    } else {
        int handle = static_cast<int>(texture->handle);
        if (boundTextures[unit] != handle) {
            glBindTexture(GL_TEXTURE_2D, texture->handle);
            Issued();
            boundTextures[unit] = handle;
        }
    }
    glUniform1i(samplerLocation, unit);
}

void OpenGLAPI::Clear(bool color, bool depth, int rgb) {
    SetClearColor(rgb);
    GLbitfield mask = (static_cast<GLbitfield>(color) << 14) | (static_cast<GLbitfield>(depth) << 8);
    glClear(mask);
}

void OpenGLAPI::SetViewport(int x, int y, int width, int height, float nearZ, float farZ) {
    glViewport(x, y, width, height);
    glDepthRange(static_cast<double>(nearZ), static_cast<double>(farZ));
}

void OpenGLAPI::CopyTexture(const Texture& source, const Texture& destination, int width, int height) {
    glCopyImageSubData(source.handle, GL_TEXTURE_2D, 0, 0, 0, 0, destination.handle, GL_TEXTURE_2D, 0, 0, 0,
                       0, width, height, 1);
}

void OpenGLAPI::BlitFrameBuffer(int source, int destination, int srcX0, int srcY0, int srcX1, int srcY1,
                                int dstX0, int dstY0, int dstX1, int dstY1) {
    glBlitNamedFramebuffer(static_cast<GLuint>(source), static_cast<GLuint>(destination), srcX0, srcY0, srcX1,
                           srcY1, dstX0, dstY0, dstX1, dstY1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void OpenGLAPI::Draw(const std::shared_ptr<Buffer>& indexBuffer, int count, PrimitiveType primitive,
                     int instances) {
    GLenum mode = PrimitiveMode(primitive);
    if (indexBuffer && indexBuffer->Handle() != 0) {
        int handle = static_cast<int>(indexBuffer->Handle());
        if (handle != boundIndexBuffer) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->Handle());
            Issued();
            boundIndexBuffer = handle;
        }
        glDrawElementsInstanced(mode, count, GL_UNSIGNED_INT, nullptr, instances);
    } else {
        glDrawArraysInstanced(mode, 0, count, instances);
    }
}

void OpenGLAPI::UseProgram(const std::shared_ptr<ShaderProgram>& program,
                           const std::shared_ptr<Buffer>& uniformBuffer) {
    glUseProgram(program ? program->program : 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniformBuffer ? uniformBuffer->Handle() : 0);
}

void OpenGLAPI::BindStorageBuffer(int bindingIndex, const std::shared_ptr<Buffer>& buffer) {
    if (buffer) {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(bindingIndex), buffer->Handle());
    }
}

void OpenGLAPI::EnableVertexAttribute(int location, ValueType type, int offset, int stride) {
    GLint components = 0;
    switch (type) {
    case ValueType::Float:
        components = 1;
        break;
    case ValueType::Vec2:
        components = 2;
        break;
    case ValueType::Vec3:
        components = 3;
        break;
    case ValueType::Vec4:
        components = 4;
        break;
    case ValueType::Mat4:
        break;
    }
    if (components == 0) {
        // The array is left disabled: enabling it with whatever pointer it
        // had before could make the draw read past that buffer.
        LOG_ERROR("Unhandled vertex attribute type");
        return;
    }
    const bool cached = location >= 0 && location < CachedAttributeCount;
    const AttributePointer pointer{boundVertexBuffer, components, offset, stride};
    if (cached && attributeEnabled[location] == 1 && pointer.buffer > 0) {
        const AttributePointer& last = attributePointers[location];
        if (last.buffer == pointer.buffer && last.components == pointer.components &&
            last.offset == pointer.offset && last.stride == pointer.stride) {
            return;
        }
    }
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)));
    Issued();
    Issued();
    if (cached) {
        attributeEnabled[location] = 1;
        attributePointers[location] = pointer;
    }
}

void OpenGLAPI::DisableVertexAttribute(int location) {
    bool cached = location >= 0 && location < CachedAttributeCount;
    if (cached && attributeEnabled[location] == 0) {
        return;
    }
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    Issued();
    if (cached) {
        attributeEnabled[location] = 0;
    }
}

void OpenGLAPI::Finish() {
    glFinish();
}

void OpenGLAPI::DeleteBuffer(unsigned int handle) {
    if (handle == 0) {
        return;
    }
    glDeleteBuffers(1, &handle);
    if (boundVertexBuffer == static_cast<int>(handle)) {
        boundVertexBuffer = -1;
    }
    // Deleting a buffer detaches it from the bound vertex array's attributes.
    for (AttributePointer& pointer : attributePointers) {
        if (pointer.buffer == static_cast<int>(handle)) {
            pointer = AttributePointer{};
        }
    }
    if (boundIndexBuffer == static_cast<int>(handle)) {
        boundIndexBuffer = -1;
    }
}
