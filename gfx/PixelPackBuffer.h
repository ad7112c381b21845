#pragma once

#include <cstddef>
#include <cstdint>

class Texture;

// A GL buffer that a texture's pixels are read back into without the caller
// waiting for them; the bytes are mapped later, typically a frame later, when
// the driver has long finished the copy. Between Map and Unmap the bytes may
// be read on any thread, but every call of this class needs the GL context.
class PixelPackBuffer {
public:
    // Storage for size bytes, readable through a map. A buffer that cannot be
    // made (no context, size 0) has no storage: reads fail and maps give null.
    explicit PixelPackBuffer(size_t size);
    ~PixelPackBuffer();
    PixelPackBuffer(const PixelPackBuffer&) = delete;
    PixelPackBuffer& operator=(const PixelPackBuffer&) = delete;

    // Starts copying level 0 of a plain colour texture into the buffer as 8-bit
    // blue, green, red, alpha, rows from the bottom up, packed. False (logged)
    // for a multisampled texture, one larger than the buffer, or while mapped.
    bool ReadTexture(const Texture& texture);
    // Waits for the last ReadTexture to land and maps the buffer for reading;
    // null (logged) when it cannot be mapped. Stays valid until Unmap.
    const uint8_t* Map();
    // Ends the map; the buffer can then take the next read. Harmless unmapped.
    void Unmap();

    size_t Size() const { return size; }
    bool IsMapped() const { return mapped != nullptr; }

private:
    unsigned int handle = 0;
    size_t size = 0;
    // Reads go through a framebuffer of the buffer's own, only ever bound
    // for reading.
    unsigned int frameBuffer = 0;
    void* fence = nullptr; // GLsync of the last read, until Map waited on it
    const uint8_t* mapped = nullptr;
};
