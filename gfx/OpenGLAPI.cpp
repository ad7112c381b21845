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

// The cache takes its starting values in one assignment and GL is then made
// to hold them, whatever it held. Marking the fields unknown instead would be
// enough for the cache's own sake, but not for the reset's promise: a reset
// is where the engine stops trusting what came before it (the window layer,
// an earlier engine in the same process, a test's raw GL calls), and a draw
// or clear that sets no render state of its own must find culling, blending
// and the masks as listed, not as they were left. It runs at start-up and
// between test cases, so the few calls cost nothing per frame.
void OpenGLAPI::ResetRenderState() {
    state = DeviceState{};
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (!GLEW_VERSION_4_5) {
        // Without the entry points nothing can be bound; the bindings stay
        // unknown, so each first bind is at least tried.
        ChangedBehindCache(CachedBinding::FrameBuffer);
        ChangedBehindCache(CachedBinding::VertexArrays);
        ChangedBehindCache(CachedBinding::Textures);
        return;
    }
    // A new vertex array object starts with every attribute array off at
    // GL's default pointer and no element buffer: exactly what the cache now
    // holds, in three calls.
    if (vertexArray != 0) {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
    }
    glCreateVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Null names unbind every target of every unit in the range.
    glBindTextures(0, DeviceState::TextureUnitCount, nullptr);
    glActiveTexture(GL_TEXTURE0);
}

void OpenGLAPI::ChangedBehindCache(CachedBinding binding) {
    constexpr int Unknown = DeviceState::Unknown;
    switch (binding) {
    case CachedBinding::FrameBuffer:
        state.frameBuffer = Unknown;
        break;
    case CachedBinding::VertexArrays:
        state.vertexBuffer = Unknown;
        state.indexBuffer = Unknown;
        for (DeviceState::AttributeArray& array : state.attributes) {
            array = {Unknown, {Unknown, 0, 0, 0}};
        }
        break;
    case CachedBinding::Textures:
        state.activeTextureUnit = Unknown;
        for (int unit = 0; unit < TextureUnitCount; ++unit) {
            state.textures[unit] = Unknown;
            state.multisampleTextures[unit] = Unknown;
        }
        break;
    }
}

void OpenGLAPI::SetFaceMode(FaceMode mode) {
    Update(state.faceMode, mode, [mode] {
        switch (mode) {
        case FaceMode::CullFront:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            return 2;
        case FaceMode::CullBack:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            return 2;
        case FaceMode::NoCulling:
            glDisable(GL_CULL_FACE);
            return 1;
        }
        return 0;
    });
}

void OpenGLAPI::SetBlendEnabled(bool on) {
    Update(state.blendEnabled, on, [on] {
        if (on) {
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_BLEND);
        }
        return 1;
    });
}

void OpenGLAPI::SetBlendMode(BlendMode mode) {
    Update(state.blendMode, mode, [this, mode] {
        switch (mode) {
        case BlendMode::None:
            SetBlendEnabled(false);
            return 0;
        case BlendMode::Additive:
            SetBlendEnabled(true);
            glBlendFunc(GL_ONE, GL_ONE);
            return 1;
        case BlendMode::Alpha:
            SetBlendEnabled(true);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            return 1;
        }
        return 0;
    });
}

void OpenGLAPI::ApplyRenderState(const RenderState& renderState) {
    Update(state.depthTest, renderState.depthTest, [on = renderState.depthTest] {
        if (on) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            return 2;
        }
        glDisable(GL_DEPTH_TEST);
        return 1;
    });
    SetFaceMode(renderState.faceMode);
    SetBlendMode(renderState.blendMode);
}

void OpenGLAPI::SetColorWrites(bool on) {
    Update(state.colorWrites, on, [on] {
        const GLboolean mask = on ? GL_TRUE : GL_FALSE;
        glColorMask(mask, mask, mask, mask);
        return 1;
    });
}

void OpenGLAPI::SetClearColor(int rgb) {
    Update(state.clearColor, rgb, [rgb] {
        glClearColor(static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                     static_cast<float>((rgb >> 8) & 0xff) / 255.0f, static_cast<float>(rgb & 0xff) / 255.0f,
                     1.0f);
        return 1;
    });
}

void OpenGLAPI::BindFrameBuffer(int frameBuffer) {
    Update(state.frameBuffer, frameBuffer, [frameBuffer] {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
        return 1;
    });
}

void OpenGLAPI::BindVertexBuffer(const std::shared_ptr<Buffer>& buffer) {
    const int handle = buffer ? static_cast<int>(buffer->Handle()) : 0;
    Update(state.vertexBuffer, handle, [handle] {
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(handle));
        return 1;
    });
}

void OpenGLAPI::MakeTextureUnitActive(int unit) {
    Update(state.activeTextureUnit, unit, [unit] {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        return 1;
    });
}

void OpenGLAPI::BindTexture(int samplerLocation, const std::shared_ptr<Texture>& texture, int unit) {
    if (unit < 0 || unit >= TextureUnitCount) {
        LOG_ERROR("Texture unit %d out of range", unit);
        return;
    }
    MakeTextureUnitActive(unit);
    if (!texture) {
        Update(state.textures[unit], 0, [] {
            glBindTexture(GL_TEXTURE_2D, 0);
            return 1;
        });
    } else {
        const GLenum target = texture->multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        int& entry = texture->multisample ? state.multisampleTextures[unit] : state.textures[unit];
        Update(entry, static_cast<int>(texture->handle), [target, handle = texture->handle] {
            glBindTexture(target, handle);
            return 1;
        });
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
        Update(state.indexBuffer, static_cast<int>(indexBuffer->Handle()), [handle = indexBuffer->Handle()] {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, handle);
            return 1;
        });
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
    const auto issue = [location, components, offset, stride] {
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)));
        return 2;
    };
    if (location < 0 || location >= DeviceState::AttributeCount) {
        cachedCallCount += static_cast<uint64_t>(issue());
        return;
    }
    // Enabling an array that is on and points there already reaches no GL,
    // so drawing one mesh many times sets its arrays once. A pointer taken
    // while no buffer or an unknown one was bound is set every time: the
    // array may then hold any buffer.
    const DeviceState::AttributeArray array{1, {state.vertexBuffer, components, offset, stride}};
    Update(state.attributes[location], array, issue, array.pointer.buffer <= 0);
}

void OpenGLAPI::DisableVertexAttribute(int location) {
    const auto issue = [location] {
        glDisableVertexAttribArray(static_cast<GLuint>(location));
        return 1;
    };
    if (location < 0 || location >= DeviceState::AttributeCount) {
        cachedCallCount += static_cast<uint64_t>(issue());
        return;
    }
    Update(state.attributes[location].enabled, 0, issue);
}

void OpenGLAPI::Finish() {
    glFinish();
}

void OpenGLAPI::DeleteBuffer(unsigned int handle) {
    if (handle == 0) {
        return;
    }
    glDeleteBuffers(1, &handle);
    const int name = static_cast<int>(handle);
    if (state.vertexBuffer == name) {
        state.vertexBuffer = DeviceState::Unknown;
    }
    // Deleting a buffer detaches it from the bound vertex array's attributes.
    for (DeviceState::AttributeArray& array : state.attributes) {
        if (array.pointer.buffer == name) {
            array.pointer.buffer = DeviceState::Unknown;
        }
    }
    if (state.indexBuffer == name) {
        state.indexBuffer = DeviceState::Unknown;
    }
}
