#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class VertexFormat;

// The CPU side of the procedural meshes: vertex and index arrays ready for
// Mesh::SetVertexFormat / SetIndexCount / UploadVertices / UploadIndices.
// Triangles are wound clockwise seen from the side their normal points to.
struct MeshArrays {
    std::shared_ptr<VertexFormat> format;
    int vertexCount = 0;
    // vertexCount vertices of format->stride bytes, components in format order.
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
};

struct MeshCounts {
    int64_t vertices = 0;
    int64_t indices = 0;
};

// Counts for a resolution already reduced to the generator's range. The
// geosphere and the plane subdivide 2^resolution times per edge; the polar
// sphere has max(resolution, 3) rows.
constexpr MeshCounts GeosphereCounts(int resolution) {
    int64_t n = int64_t(1) << resolution;
    return {4 * (n + 1) * (n + 2) / 2, 12 * n * n};
}
constexpr MeshCounts PlaneCounts(int resolution) {
    int64_t n = int64_t(1) << resolution;
    return {(n + 1) * (n + 1), 6 * n * n};
}
constexpr MeshCounts PolarSphereCounts(int resolution) {
    int64_t m = resolution < 3 ? 3 : resolution;
    return {2 * m * m, 6 * (m - 1) * (2 * m - 1)};
}

// Bytes of one vertex of the full format (position, texture coordinate,
// normal, tangent: FullVertexFormat) that the geosphere, the plane and the
// polar sphere use, and of the position-and-normal format of the half cube.
constexpr int64_t FullVertexBytes = 44;
constexpr int64_t PositionNormalVertexBytes = 24;

// The fixed counts of the box and the half box.
constexpr MeshCounts CubeCounts{24, 36};
constexpr MeshCounts HalfCubeCounts{12, 18};

// GPU bytes of a mesh: its vertex data and its 32-bit indices.
constexpr int64_t MeshBytes(MeshCounts counts, int64_t vertexBytes) {
    return counts.vertices * vertexBytes + counts.indices * 4;
}

// What a generated mesh costs the process per byte of its buffers, and so
// what its document's budget charges for it. The driver's copy of the
// buffers lives as long as the mesh (with a software driver such as llvmpipe
// that copy is in this process), and up to about twice as much again comes
// and goes around it: the arrays the mesh is built in, freed once they are
// uploaded, and what the driver makes of it for each draw (its shaded
// vertices, the binned triangles), freed after it. Measured on llvmpipe as
// the growth of the peak resident memory over that of the same production
// without the meshes: 1.7 to 3.3 times the buffers (the README's limits
// table has the figures).
constexpr int64_t GeneratedMeshChargeFactor = 3;

// The bytes a generated mesh is charged.
constexpr int64_t GeneratedMeshCharge(MeshCounts counts, int64_t vertexBytes) {
    return MeshBytes(counts, vertexBytes) * GeneratedMeshChargeFactor;
}

// A generated mesh must fit the 32-bit sizes meshes and buffers use: its
// vertex data and its index data at most INT32_MAX bytes each, so both counts
// fit an int and every index fits 32 bits. How much memory the generated
// meshes of a document take together is bounded by its budget
// (GeneratedMemoryBudget), not here.
constexpr int64_t MaxGeneratedBufferBytes = INT32_MAX;

constexpr bool FitsGeneratedMesh(MeshCounts counts) {
    return counts.vertices * FullVertexBytes <= MaxGeneratedBufferBytes &&
           counts.indices * 4 <= MaxGeneratedBufferBytes;
}

namespace MeshGeneratorDetail {
template <typename Counts> constexpr int LargestFitting(Counts counts, int start) {
    int resolution = start;
    while (FitsGeneratedMesh(counts(resolution + 1))) {
        ++resolution;
    }
    return resolution;
}
} // namespace MeshGeneratorDetail

// The largest resolutions whose meshes fit FitsGeneratedMesh: 12 for the
// geosphere and the plane, 4939 for the polar sphere.
constexpr int LargestGeosphereResolution = MeshGeneratorDetail::LargestFitting(GeosphereCounts, 0);
constexpr int LargestPlaneResolution = MeshGeneratorDetail::LargestFitting(PlaneCounts, 0);
constexpr int LargestPolarSphereResolution = MeshGeneratorDetail::LargestFitting(PolarSphereCounts, 3);

struct ResolutionChoice {
    int resolution = 0;
    bool clamped = false; // the input asked for more than largest
};

// A float "Resolution" input as a generator uses it: truncated toward zero;
// negative values and NaN count as 0; anything above largest (including
// +infinity) becomes largest and is marked clamped.
ResolutionChoice ChooseResolution(float input, int largest);

// Each builder reduces its resolution to 0..its largest on its own, so any
// argument gives a mesh that fits FitsGeneratedMesh. Tangents where the
// normal is parallel to the Y axis (where the cross product with Y vanishes)
// are replaced by a finite one; see the .cpp file.
MeshArrays BuildCube(float sizeX, float sizeY, float sizeZ);
MeshArrays BuildHalfCube();
MeshArrays BuildGeosphere(int resolution, float size, float flatten);
MeshArrays BuildPlane(int resolution, float size);
MeshArrays BuildPolarSphere(int resolution, float size);
