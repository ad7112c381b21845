#include "render/Mesh.h"

#include "gfx/Buffer.h"
#include "render/VertexFormat.h"
#include "system/Log.h"

#include <climits>

namespace {

// Byte size of count elements of elementSize bytes, or -1 when it does not fit
// the int sizes of Buffer.
int64_t ByteSize(int count, int elementSize) {
    if (count < 0) {
        return -1;
    }
    int64_t bytes = static_cast<int64_t>(count) * elementSize;
    return bytes > INT_MAX ? -1 : bytes;
}

} // namespace

Mesh::Mesh() : vertexBuffer(std::make_shared<Buffer>(-1)), indexBuffer(std::make_shared<Buffer>(-1)) {}

Mesh::~Mesh() = default;

void Mesh::SetVertexFormat(const std::shared_ptr<VertexFormat>& newFormat, int count) {
    int stride = newFormat ? newFormat->stride : 0;
    int64_t bytes = ByteSize(count, stride);
    if (bytes < 0) {
        LOG_ERROR("Refusing a vertex count of %d at %d bytes per vertex", count, stride);
        return;
    }
    format = newFormat;
    vertexCount = count;
    if (bytes != vertexBuffer->Size()) {
        vertexBuffer->Resize(static_cast<int>(bytes));
    }
}

void Mesh::SetIndexCount(int count) {
    if (count == indexCount) {
        return;
    }
    int64_t bytes = ByteSize(count, 4);
    if (bytes < 0) {
        LOG_ERROR("Refusing an index count of %d", count);
        return;
    }
    indexCount = count;
    indexBuffer->Resize(static_cast<int>(bytes));
}

void Mesh::UploadVertices(const void* data) {
    int stride = format ? format->stride : 0;
    vertexBuffer->SetData(data, stride * vertexCount);
}

void Mesh::UploadIndices(const uint32_t* data) {
    indexBuffer->SetData(data, indexCount * 4);
}

void Mesh::Render(int instances, PrimitiveType primitive) {
    if (!TheDevice) {
        return;
    }
    TheDevice->BindVertexBuffer(vertexBuffer);
    for (int usage = 0; usage < VertexUsageCount; ++usage) {
        const VertexAttribute* attribute = format ? format->byUsage[usage] : nullptr;
        if (attribute) {
            TheDevice->EnableVertexAttribute(usage, VertexUsageType(static_cast<VertexUsage>(usage)),
                                             attribute->offset, format->stride);
        } else {
            // A usage this mesh lacks may still point into another mesh's
            // buffer, which may have been deleted since: in a compatibility
            // context the array would then read client memory.
            TheDevice->DisableVertexAttribute(usage);
        }
    }
    if (!indexBuffer->IsEmpty()) {
        TheDevice->Draw(indexBuffer, indexCount, primitive, instances);
    } else {
        TheDevice->Draw(nullptr, vertexCount, primitive, instances);
    }
}
