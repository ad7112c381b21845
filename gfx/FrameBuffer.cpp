#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "system/Log.h"

#include <GL/glew.h>

// Direct state access throughout: the framebuffer is never bound here, so the
// device's framebuffer cache stays true.
int OpenGLAPI::CreateFrameBuffer(const std::shared_ptr<Texture>& depth,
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
    return static_cast<int>(frameBuffer);
}

void OpenGLAPI::DeleteFrameBuffer(int frameBuffer) {
    if (frameBuffer <= 0) {
        return;
    }
    GLuint name = static_cast<GLuint>(frameBuffer);
    glDeleteFramebuffers(1, &name);
    // Deleting the bound framebuffer makes the window current in GL; a
    // recycled name must be bound again when asked for.
    if (boundFrameBuffer == frameBuffer) {
        boundFrameBuffer = -1;
    }
}
