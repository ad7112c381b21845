/*
 * Checks the procedural mesh builders against exact counts, table entries, vertex layouts and
 * index orders. It then runs shared property checks over every mesh from SampleMeshes: each float
 * is finite, tangents have unit length, and triangles are wound clockwise when seen from their
 * summed vertex normals. Helpers read vertices back from MeshArrays' flat float array, either at
 * the fixed 11-float full layout or at the stride and offsets the format reports. The last tests
 * cover how a requested resolution is truncated and clamped, and which largest resolutions still
 * fit 32-bit byte sizes.
 */
#include "render/MeshGenerators.h"
#include "math/Vector.h"
#include "render/VertexFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// One vertex of the full format read back from the arrays.
struct FullVertex {
    // Read from floats 0-2; u and v are floats 3 and 4, the normal 5-7 and the tangent 8-10, which
    // fills the 44-byte stride the count test expects of every generator but the half cube.
    Vec3 position;
    float u, v;
    Vec3 normal;
    Vec3 tangent;
};

// Assumes the 11-float full layout, so it gives meaningful values only for meshes whose stride is
// 44 bytes; vertex 2 starts at float 22.
FullVertex VertexAt(const MeshArrays& arrays, int i) {
    const float* f = &arrays.vertices[static_cast<size_t>(i) * 11];
    return {Vec3(f[0], f[1], f[2]), f[3], f[4], Vec3(f[5], f[6], f[7]), Vec3(f[8], f[9], f[10])};
}

// The position and normal of vertex i, whatever the format.
Vec3 PositionAt(const MeshArrays& arrays, int i) {
    // Stride is in bytes, so dividing by 4 gives floats per vertex: 11 for the full format and 6
    // for a 24-byte one. The position is taken to be first.
    const float* f = &arrays.vertices[static_cast<size_t>(i) * (arrays.format->stride / 4)];
    return Vec3(f[0], f[1], f[2]);
}
Vec3 NormalAt(const MeshArrays& arrays, int i) {
    const float* f = &arrays.vertices[static_cast<size_t>(i) * (arrays.format->stride / 4)];
    // Requires a Normal attribute in the format, because the byUsage entry is dereferenced
    // directly; its byte offset divided by 4 is the float index within the vertex.
    int offset = arrays.format->byUsage[static_cast<int>(VertexUsage::Normal)]->offset / 4;
    return Vec3(f[offset], f[offset + 1], f[offset + 2]);
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A tolerance of 0 demands exact equality, used where the builders place table values rather than
// compute them.
void ExpectVec3Near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The name feeds SCOPED_TRACE; build is deferred so each test that walks the samples builds its
// own fresh arrays.
struct Generated {
    std::string name;
    std::function<MeshArrays()> build;
};

// Each generator at a few settings, including the poles of both spheres and
// flattened geospheres.
std::vector<Generated> SampleMeshes() {
    std::vector<Generated> meshes = {
        {"cube",
         [] {
             return BuildCube(1.0f, 2.0f, 3.0f);
         }},
        {"half cube",
         [] {
             return BuildHalfCube();
         }},
    };
    for (int r : {0, 1, 2, 4}) {
        for (float flatten : {0.0f, 0.5f, 1.0f}) {
            // Captures r and flatten by value, so each lambda keeps its own iteration's setting
            // rather than the loop's last one.
            meshes.push_back({"geosphere " + std::to_string(r) + " flatten " + std::to_string(flatten), [=] {
                                  return BuildGeosphere(r, 2.0f, flatten);
                              }});
        }
        meshes.push_back({"plane " + std::to_string(r), [=] {
                              return BuildPlane(r, 3.0f);
                          }});
    }
    // 0 and 3 both give the minimum-row mesh that PolarSphereHasAtLeastThreeRows pins to 18
    // vertices; 5 and 17 are odd, larger cases.
    for (int r : {0, 3, 4, 5, 17}) {
        meshes.push_back({"polar sphere " + std::to_string(r), [=] {
                              return BuildPolarSphere(r, 0.5f);
                          }});
    }
    return meshes;
}

} // namespace

TEST(MeshGenerators, CountsMatchTheArraysAndEveryIndexNamesAVertex) {
    struct Case {
        std::string name;
        MeshArrays arrays;
        int vertices;
        int indices;
        int stride;
    };
    // Geosphere counts follow n = 2^r cells per face edge, with (n+1)(n+2)/2 vertices and n²
    // triangles per face, times 4 faces; at r = 3, n = 8 gives 4 × 45 vertices and 4 × 64 × 3 = 12
    // × 64 indices. Planes have (2^r + 1)² vertices and 4^r quads; polar spheres have r rows of 2r
    // vertices and (r − 1)(2r − 1) quads, so r = 4 gives 32 and 6 × 3 × 7.
    Case cases[] = {
        {"cube", BuildCube(0.0f, 0.0f, 0.0f), 24, 36, 44},
        {"half cube", BuildHalfCube(), 12, 18, 24},
        {"geosphere 0", BuildGeosphere(0, 1.0f, 0.0f), 12, 12, 44},
        {"geosphere 1", BuildGeosphere(1, 1.0f, 0.0f), 24, 48, 44},
        {"geosphere 3", BuildGeosphere(3, 1.0f, 0.0f), 4 * 45, 12 * 64, 44},
        {"plane 0", BuildPlane(0, 1.0f), 4, 6, 44},
        {"plane 1", BuildPlane(1, 1.0f), 9, 24, 44},
        {"plane 3", BuildPlane(3, 1.0f), 81, 384, 44},
        {"polar sphere 4", BuildPolarSphere(4, 1.0f), 32, 6 * 3 * 7, 44},
        {"polar sphere 10", BuildPolarSphere(10, 1.0f), 200, 6 * 9 * 19, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.arrays.format, nullptr);
        EXPECT_EQ(c.arrays.format->stride, c.stride);
        EXPECT_EQ(c.arrays.vertexCount, c.vertices);
        // vertices holds floats, so the expected size is vertexCount × stride / 4; for the cube,
        // 24 × 44 / 4 = 264.
        EXPECT_EQ(c.arrays.vertices.size(), static_cast<size_t>(c.vertices * c.stride / 4));
        EXPECT_EQ(c.arrays.indices.size(), static_cast<size_t>(c.indices));
        for (uint32_t index : c.arrays.indices) {
            // ASSERT stops at the first out-of-range index so a broken mesh does not flood the
            // log.
            ASSERT_LT(index, static_cast<uint32_t>(c.vertices));
        }
    }
}

TEST(MeshGenerators, CubeUsesHalfExtentsAndFaceTable) {
    // The extents act as half sizes: the first corner is (1, 2, 3), not (0.5, 1, 1.5).
    MeshArrays cube = BuildCube(1.0f, 2.0f, 3.0f);
    // Spot checks from the face table: first, a middle and the last vertex.
    FullVertex v0 = VertexAt(cube, 0);
    ExpectVec3Near(v0.position, Vec3(1, 2, 3), 0.0f);
    ExpectVec3Near(v0.normal, Vec3(1, 0, 0), 0.0f);
    ExpectVec3Near(v0.tangent, Vec3(0, -1, 0), 0.0f);
    FullVertex v13 = VertexAt(cube, 13);
    ExpectVec3Near(v13.position, Vec3(-1, -2, -3), 0.0f);
    EXPECT_EQ(v13.u, 1.0f);
    EXPECT_EQ(v13.v, 1.0f);
    ExpectVec3Near(v13.normal, Vec3(0, -1, 0), 0.0f);
    FullVertex v22 = VertexAt(cube, 22);
    ExpectVec3Near(v22.position, Vec3(1, -2, -3), 0.0f);
    EXPECT_EQ(v22.u, 0.0f);
    EXPECT_EQ(v22.v, 1.0f);
    ExpectVec3Near(v22.tangent, Vec3(-1, 0, 0), 0.0f);
    // Six faces of four vertices give 24 vertices; the last face uses 20-23 in the two-triangle
    // pattern 0, 1, 2, 2, 1, 3 offset by 20.
    const std::vector<uint32_t> lastFace = {20, 21, 22, 22, 21, 23};
    EXPECT_EQ(std::vector<uint32_t>(cube.indices.end() - 6, cube.indices.end()), lastFace);
}

TEST(MeshGenerators, GeosphereResolutionZeroIsTheTetrahedron) {
    MeshArrays flat = BuildGeosphere(0, 1.0f, 1.0f);
    // Resolution 0 gives 12 vertices, three unshared ones per tetrahedron face, indexed straight
    // through from 0 to 11.
    std::vector<uint32_t> inOrder(12);
    for (uint32_t i = 0; i < 12; ++i) {
        inOrder[i] = i;
    }
    EXPECT_EQ(flat.indices, inOrder);
    // Flatten 1: every normal is its face's; face 0 faces (1, 1, -1).
    const float k = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 3; ++i) {
        ExpectVec3Near(VertexAt(flat, i).normal, Vec3(k, k, -k));
    }
    // Face 3 (V1, V2, V3) faces (-1, -1, -1).
    for (int i = 9; i < 12; ++i) {
        ExpectVec3Near(VertexAt(flat, i).normal, Vec3(-k, -k, -k));
    }
    // The corners are on the unit sphere either way.
    ExpectVec3Near(VertexAt(flat, 0).position, Vec3(k, k, k));
}

TEST(MeshGenerators, GeosphereResolutionOneFollowsTheRecursiveOrder) {
    MeshArrays sphere = BuildGeosphere(1, 2.5f, 0.0f);
    // Resolution 1 splits each face into four triangles over six vertices; the first face's twelve
    // indices are the order the other three faces repeat.
    const std::vector<uint32_t> face0 = {0, 1, 3, 3, 4, 5, 4, 3, 1, 1, 2, 4};
    EXPECT_EQ(std::vector<uint32_t>(sphere.indices.begin(), sphere.indices.begin() + 12), face0);
    // Each face repeats the pattern on its own six vertices.
    for (size_t i = 12; i < 48; ++i) {
        // Face f's indices are face 0's plus 6f: index 13 is face0[1] + 6 = 7, and index 47 is
        // face0[11] + 18 = 22.
        EXPECT_EQ(sphere.indices[i], face0[i % 12] + 6 * (i / 12)) << "index " << i;
    }
    // Vertex 1, the midpoint of the V0-V2 edge, lies on the +Y axis: its
    // tangent is the finite fallback +X instead of a normalised zero vector.
    FullVertex pole = VertexAt(sphere, 1);
    // The radius 2.5 scales the unit position (0, 1, 0).
    ExpectVec3Near(pole.position, Vec3(0, 2.5f, 0));
    EXPECT_FLOAT_EQ(pole.u, 0.5f);
    EXPECT_FLOAT_EQ(pole.v, 0.5f);
    ExpectVec3Near(pole.tangent, Vec3(1, 0, 0), 0.0f);
}

TEST(MeshGenerators, GeosphereDeeperOrderCoversEveryGridTriangleOnce) {
    // Resolution 3: 64 triangles per face; as unordered vertex sets they must
    // be exactly the 36 upright and 28 flipped cells of the grid.
    MeshArrays sphere = BuildGeosphere(3, 1.0f, 0.0f);
    // Resolution 3 means 8 cells along each face edge.
    const int n = 8;
    auto vertex = [&](int x, int y) {
        // Row y holds n − y + 1 vertices, and rows are stored from y = 0 upward: vertex(0, 0) = 45
        // − 45 = 0, vertex(0, 1) = 45 − 36 = 9, and the apex vertex(0, 8) = 45 − 1 = 44.
        return 45 - (n - y + 1) * (n - y + 2) / 2 + x;
    };
    std::vector<std::vector<int>> expected;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x + y < n; ++x) {
            expected.push_back({vertex(x, y), vertex(x + 1, y), vertex(x, y + 1)});
            // A flipped cell exists only inside the diagonal edge, so row y has n − y upright and
            // n − y − 1 flipped cells, 36 and 28 in total at n = 8.
            if (x + y + 1 < n) {
                expected.push_back({vertex(x + 1, y), vertex(x + 1, y + 1), vertex(x, y + 1)});
            }
        }
    }
    std::vector<std::vector<int>> actual;
    for (size_t t = 0; t < 64; ++t) {
        std::vector<int> triangle(sphere.indices.begin() + static_cast<long>(3 * t),
                                  sphere.indices.begin() + static_cast<long>(3 * t + 3));
        actual.push_back(triangle);
    }
    // Sorting each triple and then the list compares the triangles as sets. This ignores both
    // their order in the buffer and their winding, which the clockwise test checks on its own.
    for (auto* list : {&expected, &actual}) {
        for (auto& triangle : *list) {
            std::sort(triangle.begin(), triangle.end());
        }
        std::sort(list->begin(), list->end());
    }
    EXPECT_EQ(actual, expected);
}

TEST(MeshGenerators, GeosphereHalfFlattenedNormalsAreShorter) {
    // At flatten 0.5 every stored normal is expected to be shorter than unit length, so the
    // builder must leave these blended normals unnormalised.
    MeshArrays sphere = BuildGeosphere(2, 1.0f, 0.5f);
    for (int i = 0; i < sphere.vertexCount; ++i) {
        EXPECT_LT(Length(VertexAt(sphere, i).normal), 1.0f) << "vertex " << i;
    }
}

TEST(MeshGenerators, PlaneQuadsFollowMortonOrder) {
    EXPECT_EQ(BuildPlane(0, 1.0f).indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // On a 3-wide vertex grid, vertex (x, y) is x + 3y. The quads start at 0, 1, 3 and 4, which
    // are cells (0, 0), (1, 0), (0, 1) and (1, 1) in Z order.
    const std::vector<uint32_t> one = {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5,
                                       3, 4, 6, 6, 4, 7, 4, 5, 7, 7, 5, 8};
    EXPECT_EQ(BuildPlane(1, 1.0f).indices, one);
    // Resolution 2: the fourth quad is (1, 1), the fifth (2, 0), the last (3, 3).
    MeshArrays two = BuildPlane(2, 1.0f);
    // Resolution 2 has a 5-wide vertex grid, so a quad's first index x + 5y names its cell;
    // row-major order would put (3, 0) fourth instead of (1, 1).
    EXPECT_EQ(two.indices[3 * 6], 1u + 1u * 5u);
    EXPECT_EQ(two.indices[4 * 6], 2u);
    EXPECT_EQ(two.indices[15 * 6], 3u + 3u * 5u);

    // Size 2 is a half extent as well: the corners lie at ±2 on X and Z, in the y = 0 plane,
    // facing +Y.
    MeshArrays plane = BuildPlane(1, 2.0f);
    FullVertex first = VertexAt(plane, 0);
    ExpectVec3Near(first.position, Vec3(-2, 0, -2), 0.0f);
    FullVertex middle = VertexAt(plane, 4);
    ExpectVec3Near(middle.position, Vec3(0, 0, 0), 0.0f);
    EXPECT_EQ(middle.u, 0.5f);
    EXPECT_EQ(middle.v, 0.5f);
    FullVertex last = VertexAt(plane, 8);
    ExpectVec3Near(last.position, Vec3(2, 0, 2), 0.0f);
    ExpectVec3Near(last.normal, Vec3(0, 1, 0), 0.0f);
    ExpectVec3Near(last.tangent, Vec3(1, 0, 0), 0.0f);
}

TEST(MeshGenerators, PolarSphereHasAtLeastThreeRows) {
    // Negative and small resolutions are all raised to 3 rows of 6 columns: 18 vertices and 2 × 5
    // quads of 6 indices, which is 60.
    for (int r : {-5, 0, 1, 2, 3}) {
        SCOPED_TRACE(r);
        MeshArrays sphere = BuildPolarSphere(r, 2.0f);
        ASSERT_EQ(sphere.vertexCount, 18);
        ASSERT_EQ(sphere.indices.size(), 60u);
        // Six columns spread u over [0, 1] in steps of 1/5.
        const float us[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
        for (int k = 0; k < 6; ++k) {
            FullVertex top = VertexAt(sphere, k);
            ExpectVec3Near(top.position, Vec3(0, 2, 0), 0.0f);
            EXPECT_NEAR(top.u, us[k], 1e-6f);
            EXPECT_EQ(top.v, 0.0f);
            // The pole row's tangents follow their column (cos phi, 0, -sin phi)
            // rather than normalising a zero vector.
            FullVertex below = VertexAt(sphere, 6 + k);
            ExpectVec3Near(top.tangent, below.tangent);
        }
        const std::vector<uint32_t> firstQuad = {0, 1, 6, 6, 1, 7};
        EXPECT_EQ(std::vector<uint32_t>(sphere.indices.begin(), sphere.indices.begin() + 6), firstQuad);
        // Rows are 6 vertices wide, so the last quad joins columns 4-5 of rows 1 and 2, which are
        // vertices 10, 11, 16 and 17.
        const std::vector<uint32_t> lastQuad = {10, 11, 16, 16, 11, 17};
        EXPECT_EQ(std::vector<uint32_t>(sphere.indices.end() - 6, sphere.indices.end()), lastQuad);
        // The bottom row sits at the -Y pole.
        EXPECT_NEAR(VertexAt(sphere, 17).position.y, -2.0f, 1e-6f);
    }
}

TEST(MeshGenerators, EveryVertexIsFiniteWithUnitTangents) {
    for (const Generated& generated : SampleMeshes()) {
        SCOPED_TRACE(generated.name);
        MeshArrays arrays = generated.build();
        for (size_t i = 0; i < arrays.vertices.size(); ++i) {
            ASSERT_TRUE(std::isfinite(arrays.vertices[i])) << "float " << i;
        }
        // The half cube's 24-byte format holds only position and normal, so formats like it skip
        // the unit-length check.
        const VertexAttribute* tangent = arrays.format->byUsage[static_cast<int>(VertexUsage::Tangent)];
        if (!tangent) {
            continue;
        }
        for (int i = 0; i < arrays.vertexCount; ++i) {
            // Reads floats 8-10, taking any format with a tangent to use the 11-float full layout.
            const float* t = &arrays.vertices[static_cast<size_t>(i) * 11 + 8];
            ASSERT_NEAR(Length(Vec3(t[0], t[1], t[2])), 1.0f, 1e-5f) << "vertex " << i;
        }
    }
}

TEST(MeshGenerators, TrianglesAreClockwiseSeenFromTheirNormal) {
    for (const Generated& generated : SampleMeshes()) {
        SCOPED_TRACE(generated.name);
        MeshArrays arrays = generated.build();
        for (size_t t = 0; t + 2 < arrays.indices.size(); t += 3) {
            int a = static_cast<int>(arrays.indices[t]);
            int b = static_cast<int>(arrays.indices[t + 1]);
            int c = static_cast<int>(arrays.indices[t + 2]);
            // Cross(b − a, c − a) points toward a viewer who sees a, b, c counter-clockwise, so a
            // clockwise triangle gives a negative dot with its outward normals.
            Vec3 winding = Cross(PositionAt(arrays, b) - PositionAt(arrays, a),
                                 PositionAt(arrays, c) - PositionAt(arrays, a));
            if (Length(winding) < 1e-6f) {
                continue; // the polar sphere's triangles that touch a pole
            }
            // Summing the three vertex normals is enough without normalising, since only the sign
            // of the dot matters.
            Vec3 normal = NormalAt(arrays, a) + NormalAt(arrays, b) + NormalAt(arrays, c);
            ASSERT_LT(Dot(winding, normal), 0.0f) << "triangle " << t / 3;
        }
    }
}

TEST(MeshGenerators, ResolutionInputIsTruncatedAndClamped) {
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float input;
        int resolution;
        bool clamped;
    };
    // Inputs truncate toward zero (2.7 → 2, 10.99 → 10). Anything below zero, including −∞ and
    // NaN, becomes 0 without setting clamped, which is set only for inputs of max + 1 and above.
    const Case cases[] = {
        {0.0f, 0, false},
        {2.7f, 2, false},
        {-0.5f, 0, false},
        {-3.0f, 0, false},
        {-1e30f, 0, false},
        {-infinity, 0, false},
        {std::numeric_limits<float>::quiet_NaN(), 0, false},
        {10.0f, 10, false},
        {10.99f, 10, false},
        {11.0f, 10, true},
        {1e9f, 10, true},
        {infinity, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ResolutionChoice choice = ChooseResolution(c.input, 10);
        EXPECT_EQ(choice.resolution, c.resolution);
        EXPECT_EQ(choice.clamped, c.clamped);
    }
}

TEST(MeshGenerators, LargestResolutionsAreTheLastThatFit) {
    // What 32-bit sizes hold: resolution 13 needs more than INT32_MAX bytes of
    // vertices for the geosphere and the plane alike.
    EXPECT_EQ(LargestGeosphereResolution, 12);
    EXPECT_EQ(LargestPlaneResolution, 12);
    // Polar sphere vertices take 2r² × 44 bytes. At 4939 that is 48,787,442 × 44 = 2,146,647,448,
    // just under INT32_MAX = 2,147,483,647, while 4940 gives 2,147,516,800.
    EXPECT_EQ(LargestPolarSphereResolution, 4939);
    // Below the largest the input passes through unchanged; 12.5 truncates to 12 without clamping,
    // while 13 is clamped.
    EXPECT_EQ(ChooseResolution(11.0f, LargestPlaneResolution).resolution, 11);
    EXPECT_FALSE(ChooseResolution(12.5f, LargestGeosphereResolution).clamped);
    EXPECT_TRUE(ChooseResolution(13.0f, LargestGeosphereResolution).clamped);
    struct Case {
        const char* name;
        MeshCounts (*counts)(int);
        int largest;
    };
    const Case cases[] = {
        {"geosphere", GeosphereCounts, LargestGeosphereResolution},
        {"plane", PlaneCounts, LargestPlaneResolution},
        {"polar sphere", PolarSphereCounts, LargestPolarSphereResolution},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each largest value must fit and the next must not, which pins the constants to exactly
        // the last fitting resolutions.
        EXPECT_TRUE(FitsGeneratedMesh(c.counts(c.largest)));
        EXPECT_FALSE(FitsGeneratedMesh(c.counts(c.largest + 1)));
    }
    // Out-of-range arguments to the builders are reduced, never overrun.
    EXPECT_EQ(BuildPlane(-7, 1.0f).vertexCount, 4);
    EXPECT_EQ(BuildGeosphere(-1, 1.0f, 0.0f).vertexCount, 12);
}
