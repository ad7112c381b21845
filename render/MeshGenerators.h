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

// A generated mesh never has more vertices or more indices than this. 2^24
// indices are 8.4 million triangles in 64 MiB, more than a frame of a demo
// draws on any machine it targets; at that size the largest generated mesh
// holds about 190 MB on the CPU while it is built and as much again on the
// GPU. Every count also stays far inside the 32-bit counts and int byte sizes
// that meshes and buffers use.
constexpr int64_t MaxGeneratedMeshElements = int64_t(1) << 24;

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

constexpr bool FitsGeneratedMesh(MeshCounts counts) {
    return counts.vertices <= MaxGeneratedMeshElements && counts.indices <= MaxGeneratedMeshElements;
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

// The largest resolutions whose counts fit MaxGeneratedMeshElements.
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
// argument gives a mesh within MaxGeneratedMeshElements. Tangents where the
// normal is parallel to the Y axis (where the cross product with Y vanishes)
// are replaced by a finite one; see the .cpp file.
MeshArrays BuildCube(float sizeX, float sizeY, float sizeZ);
MeshArrays BuildHalfCube();
MeshArrays BuildGeosphere(int resolution, float size, float flatten);
MeshArrays BuildPlane(int resolution, float size);
MeshArrays BuildPolarSphere(int resolution, float size);
