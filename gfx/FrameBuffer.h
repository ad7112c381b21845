#pragma once

#include <memory>

// A framebuffer: a depth attachment and up to two colour attachments, made
// only by OpenGLAPI::CreateFrameBuffer. Destroying it deletes the GL name
// through the device so that no cache entry keeps the name; holders share it
// like textures and buffers, and the name lives as long as the last of them.
class FrameBuffer {
public:
    explicit FrameBuffer(unsigned int handle) : handle(handle) {}
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    const unsigned int handle;
};

// The name OpenGLAPI::BindFrameBuffer and BlitFrameBuffer take: 0, the
// window, for none.
int FrameBufferName(const std::shared_ptr<FrameBuffer>& frameBuffer);
