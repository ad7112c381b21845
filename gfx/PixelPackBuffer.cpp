#include "gfx/PixelPackBuffer.h"

#include "gfx/DriverQuirks.h"
#include "gfx/Texture.h"
#include "system/Log.h"

#include <GL/glew.h>

#include <limits>

namespace {

void DeleteFence(void*& fence) {
    if (fence) {
        glDeleteSync(static_cast<GLsync>(fence));
        fence = nullptr;
    }
}

} // namespace

PixelPackBuffer::PixelPackBuffer(size_t bytes) {
    if (bytes == 0 || bytes > static_cast<size_t>(std::numeric_limits<GLsizeiptr>::max()) ||
        !GLEW_VERSION_4_5) {
        return;
    }
    glCreateBuffers(1, &handle);
    // Immutable storage the GL writes and the client only reads: the driver
    // may keep it where reading it back is cheap.
    glNamedBufferStorage(handle, static_cast<GLsizeiptr>(bytes), nullptr, GL_MAP_READ_BIT);
    size = bytes;
}

PixelPackBuffer::~PixelPackBuffer() {
    if (handle == 0) {
        return;
    }
    Unmap();
    DeleteFence(fence);
    glDeleteBuffers(1, &handle);
    if (frameBuffer != 0) {
        glDeleteFramebuffers(1, &frameBuffer);
    }
}

bool PixelPackBuffer::ReadTexture(const Texture& texture) {
    if (texture.multisample) {
        LOG_ERROR("Cannot read back a multisampled texture");
        return false;
    }
    const size_t needed = static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) * 4;
    if (handle == 0 || needed > size) {
        LOG_ERROR("Cannot read back a %d x %d texture into a pixel buffer of %zu bytes", texture.width,
                  texture.height, size);
        return false;
    }
    if (mapped) {
        LOG_ERROR("Cannot read back into a pixel buffer that is still mapped");
        return false;
    }
    DeleteFence(fence);
    // The pack binding is not part of the device's cache, nor is the read
    // framebuffer: both are put back, so the device's binds and read-backs
    // into client memory stay as they were.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, handle);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (TheDriverQuirks.packReadsThroughFrameBuffer) {
        if (frameBuffer == 0) {
            glCreateFramebuffers(1, &frameBuffer);
        }
        // Attached at every read: a texture name may have been deleted and
        // made again for another texture since the last one.
        glNamedFramebufferTexture(frameBuffer, GL_COLOR_ATTACHMENT0, texture.handle, 0);
        glNamedFramebufferReadBuffer(frameBuffer, GL_COLOR_ATTACHMENT0);
        GLint previousRead = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
        glReadPixels(0, 0, texture.width, texture.height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    } else {
        glGetTextureImage(texture.handle, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(needed),
                          nullptr);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return true;
}

const uint8_t* PixelPackBuffer::Map() {
    if (handle == 0) {
        return nullptr;
    }
    if (mapped) {
        return mapped;
    }
    if (fence) {
        // Mapping would wait as well; waiting on the fence first keeps the
        // wait out of the map call and flushes the read if it is still queued.
        glClientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT,
                         std::numeric_limits<GLuint64>::max());
        DeleteFence(fence);
    }
    mapped = static_cast<const uint8_t*>(
        glMapNamedBufferRange(handle, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT));
    if (!mapped) {
        LOG_ERROR("Cannot map a pixel buffer of %zu bytes for reading", size);
    }
    return mapped;
}

void PixelPackBuffer::Unmap() {
    if (!mapped) {
        return;
    }
    glUnmapNamedBuffer(handle);
    mapped = nullptr;
}
