/*
 * Wraps one GL buffer name together with the byte size it last gave the storage. The name comes
 * from the constructor or from the first Resize or SetData. Both of those reallocate through
 * glNamedBufferData only when the size has to change. The destructor releases the name through the
 * device while one exists, and straight to GL after that.
 */
#include "gfx/Buffer.h"

#include "gfx/OpenGLAPI.h"
#include "system/Log.h"

#include <GL/glew.h>

Buffer::Buffer(int initialSize) {
    if (initialSize >= 0) {
        CreateObject();
        glNamedBufferData(handle, initialSize, nullptr, GL_DYNAMIC_DRAW);
        size = initialSize;
    }
}

Buffer::~Buffer() {
    if (handle == 0) {
        return;
    }
    if (TheDevice) {
        TheDevice->DeleteBuffer(handle);
    } else {
        glDeleteBuffers(1, &handle);
    }
    handle = 0;
    // Leaves the object in the same state as one constructed with a negative size.
    size = -1;
}

void Buffer::CreateObject() {
    if (handle == 0) {
        glCreateBuffers(1, &handle);
    }
}

void Buffer::Resize(int newSize) {
    if (newSize < 0) {
        LOG_ERROR("Refusing a negative buffer size: %d", newSize);
        return;
    }
    CreateObject();
    if (newSize != size) {
        glNamedBufferData(handle, newSize, nullptr, GL_DYNAMIC_DRAW);
        size = newSize;
    }
}

void Buffer::SetData(const void* data, int bytes) {
    if (bytes < 0) {
        LOG_ERROR("Refusing a negative data size: %d", bytes);
        return;
    }
    CreateObject();
    // With a size of 256, 100 bytes are written in place and the size stays 256; 300 bytes
    // reallocate to exactly 300, copying data in.
    if (size >= bytes) {
        // A null source, or zero bytes, leaves the existing storage and contents untouched.
        if (data && bytes > 0) {
            glNamedBufferSubData(handle, 0, bytes, data);
        }
    } else {
        glNamedBufferData(handle, bytes, data, GL_DYNAMIC_DRAW);
        size = bytes;
    }
}
