#pragma once

#include "gfx/OpenGLAPI.h"

#include <cstdint>
#include <memory>

class Buffer;
class VertexFormat;

// Indexed geometry on the GPU: one interleaved vertex buffer laid out by a
// VertexFormat and one buffer of 32-bit indices. A new mesh is empty; its
// producer calls SetVertexFormat, SetIndexCount, UploadVertices,
// UploadIndices, and may refill it in place later (storage is reused when
// the sizes allow).
class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Reallocates the vertex buffer when stride x count bytes differ from its
    // size. A negative count, or one whose byte size does not fit an int, is
    // refused (logged) and leaves the mesh as it was.
    void SetVertexFormat(const std::shared_ptr<VertexFormat>& format, int count);
    // Does nothing when the count is unchanged; negative or oversized counts
    // are refused like in SetVertexFormat.
    void SetIndexCount(int count);
    // Reads stride x vertexCount bytes from data.
    void UploadVertices(const void* data);
    // Reads indexCount indices from data.
    void UploadIndices(const uint32_t* data);
    // Points the attribute arrays of the format's usages at the vertex buffer,
    // turns off those of the usages it lacks, and draws: indexed when there
    // are indices on the GPU, else vertexCount vertices.
    void Render(int instances, PrimitiveType primitive);

    int vertexCount = 0;
    std::shared_ptr<Buffer> vertexBuffer;
    int indexCount = 0;
    std::shared_ptr<Buffer> indexBuffer;
    std::shared_ptr<VertexFormat> format;
};
