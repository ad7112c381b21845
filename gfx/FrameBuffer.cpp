#include "gfx/FrameBuffer.h"

#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "system/Log.h"

#include <GL/glew.h>

FrameBuffer::~FrameBuffer() {
    if (TheDevice) {
        TheDevice->DeleteFrameBuffer(static_cast<int>(handle));
    } else {
        // The device is gone: there is no cache left to keep true.
        glDeleteFramebuffers(1, &handle);
    }
}

int FrameBufferName(const std::shared_ptr<FrameBuffer>& frameBuffer) {
    return frameBuffer ? static_cast<int>(frameBuffer->handle) : 0;
}

// Direct state access throughout: the framebuffer is never bound here, so the
// device's framebuffer cache stays true.
std::shared_ptr<FrameBuffer> OpenGLAPI::CreateFrameBuffer(const std::shared_ptr<Texture>& depth,
                                                          const std::shared_ptr<Texture>& color0,
                                                          const std::shared_ptr<Texture>& color1) {
    GLuint frameBuffer = 0;
    glCreateFramebuffers(1, &frameBuffer);
    if (depth) {
        glNamedFramebufferTexture(frameBuffer, GL_DEPTH_ATTACHMENT, depth->handle, 0);
    }
    if (color0) {
        glNamedFramebufferTexture(frameBuffer, GL_COLOR_ATTACHMENT0, color0->handle, 0);
        GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        GLsizei drawBufferCount = 1;
        if (color1) {
            glNamedFramebufferTexture(frameBuffer, GL_COLOR_ATTACHMENT1, color1->handle, 0);
            drawBufferCount = 2;
        }
        glNamedFramebufferDrawBuffers(frameBuffer, drawBufferCount, drawBuffers);
        glNamedFramebufferReadBuffer(frameBuffer, GL_COLOR_ATTACHMENT0);
    }
    GLenum status = glCheckNamedFramebufferStatus(frameBuffer, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        LOG_ERROR("Framebuffer incomplete, status: 0x%x\n", status);
    }
    return std::make_shared<FrameBuffer>(frameBuffer, status == GL_FRAMEBUFFER_COMPLETE);
}

void OpenGLAPI::DeleteFrameBuffer(int frameBuffer) {
    if (frameBuffer <= 0) {
        return;
    }
    GLuint name = static_cast<GLuint>(frameBuffer);
    glDeleteFramebuffers(1, &name);
    // Deleting the bound framebuffer makes the window current in GL; a
    // recycled name must be bound again when asked for.
    if (state.frameBuffer == frameBuffer) {
        state.frameBuffer = DeviceState::Unknown;
    }
}
