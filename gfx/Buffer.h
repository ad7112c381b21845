#pragma once

// A GL buffer object that grows on demand; storage is GL_DYNAMIC_DRAW. The GL
// object is made lazily, by the first Resize or SetData, or at construction
// with a size of 0 or more.
class Buffer {
public:
    // With size < 0 no GL object is made (handle 0, size -1).
    explicit Buffer(int initialSize = -1);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Reallocates when the size differs (contents undefined afterwards;
    // shrinking is allowed). A negative size is refused.
    void Resize(int size);
    // Updates the first bytes in place when the storage is large enough,
    // else reallocates to exactly bytes: storage only grows here.
    void SetData(const void* data, int bytes);
    // True when there is no GL object or no storage.
    bool IsEmpty() const { return handle == 0 || size <= 0; }

    unsigned int Handle() const { return handle; }
    // Bytes of storage, -1 when there is none.
    int Size() const { return size; }

private:
    void CreateObject();

    unsigned int handle = 0;
    int size = -1;
};
