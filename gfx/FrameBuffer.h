#pragma once

#include <memory>

// A framebuffer: a depth attachment and up to two colour attachments, made
// only by OpenGLAPI::CreateFrameBuffer. Destroying it deletes the GL name
// through the device so that no cache entry keeps the name; holders share it
// like textures and buffers, and the name lives as long as the last of them.
class FrameBuffer {
public:
    FrameBuffer(unsigned int handle, bool complete) : handle(handle), complete(complete) {}
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    const unsigned int handle;
    // Whether the driver found it complete when it was made: a target it
    // could not give storage to (too large, out of memory) leaves it
    // incomplete, and drawing into it then draws nothing.
    const bool complete;
};

// The name OpenGLAPI::BindFrameBuffer and BlitFrameBuffer take: 0, the
// window, for none.
int FrameBufferName(const std::shared_ptr<FrameBuffer>& frameBuffer);
