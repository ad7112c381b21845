#include "render/MeshGenerators.h"

#include "math/Vector.h"
#include "render/VertexFormat.h"

#include <cmath>

namespace {

// Single-precision constants, as the texture coordinate and angle formulas use them.
constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

static_assert(FitsGeneratedMesh(GeosphereCounts(LargestGeosphereResolution)) &&
              FitsGeneratedMesh(PlaneCounts(LargestPlaneResolution)) &&
              FitsGeneratedMesh(PolarSphereCounts(LargestPolarSphereResolution)));

int ClampResolution(int resolution, int largest) {
    return resolution < 0 ? 0 : (resolution > largest ? largest : resolution);
}

// Normalize(Cross((0, 1, 0), normal)): the direction of growing u around the
// Y axis. Where the normal is parallel to Y (a pole) that cross product is the
// zero vector and normalising it would give NaN, which reaches the screen as
// NaN pixels; the caller's fallback, a unit vector perpendicular to Y, is used
// there instead.
Vec3 TangentAroundY(const Vec3& normal, const Vec3& fallback) {
    Vec3 around = Cross(Vec3(0.0f, 1.0f, 0.0f), normal);
    float length = Length(around);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return fallback;
    }
    return Vec3(around.x / length, around.y / length, around.z / length);
}

// Writes vertices of the full format (position, texture coordinate, normal,
// tangent) one after the other into storage sized beforehand: the large
// meshes are millions of vertices, and growing a vector a few floats at a
// time costs more than the arithmetic.
class FullVertexWriter {
public:
    explicit FullVertexWriter(std::vector<float>& storage) : next(storage.data()) {}

    void Write(const Vec3& position, float u, float v, const Vec3& normal, const Vec3& tangent) {
        next[0] = position.x;
        next[1] = position.y;
        next[2] = position.z;
        next[3] = u;
        next[4] = v;
        next[5] = normal.x;
        next[6] = normal.y;
        next[7] = normal.z;
        next[8] = tangent.x;
        next[9] = tangent.y;
        next[10] = tangent.z;
        next += 11;
    }

private:
    float* next;
};

// Two triangles of a quad: a, b, c and c, b, d.
uint32_t* WriteQuad(uint32_t* out, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = c;
    out[4] = b;
    out[5] = d;
    return out + 6;
}

// Arrays of the full format sized for the counts.
MeshArrays FullArrays(const MeshCounts& counts) {
    MeshArrays arrays;
    arrays.format = FullVertexFormat;
    arrays.vertexCount = static_cast<int>(counts.vertices);
    arrays.vertices.resize(static_cast<size_t>(counts.vertices) * 11);
    arrays.indices.resize(static_cast<size_t>(counts.indices));
    return arrays;
}

// Four vertices per face: k, k+1, k+2, k+2, k+1, k+3 for k = 4 x face.
void WriteQuadFaces(std::vector<uint32_t>& out, int faces) {
    out.resize(static_cast<size_t>(faces) * 6);
    uint32_t* next = out.data();
    for (uint32_t k = 0; k < static_cast<uint32_t>(faces) * 4; k += 4) {
        next = WriteQuad(next, k, k + 1, k + 2, k + 3);
    }
}

} // namespace

ResolutionChoice ChooseResolution(float input, int largest) {
    if (!(input > 0.0f)) {
        return {0, false};
    }
    if (input >= static_cast<float>(largest) + 1.0f) {
        return {largest, true};
    }
    return {static_cast<int>(input), false};
}

MeshArrays BuildCube(float a, float b, float c) {
    struct Corner {
        Vec3 position;
        float u, v;
    };
    struct Face {
        Vec3 normal;
        Vec3 tangent;
        Corner corners[4];
    };
    const Face faces[6] = {
        {{1, 0, 0},
         {0, -1, 0},
         {{{a, b, c}, 0, 0}, {{a, b, -c}, 0, 1}, {{a, -b, c}, 1, 0}, {{a, -b, -c}, 1, 1}}},
        {{-1, 0, 0},
         {0, -1, 0},
         {{{-a, b, -c}, 0, 1}, {{-a, b, c}, 0, 0}, {{-a, -b, -c}, 1, 1}, {{-a, -b, c}, 1, 0}}},
        {{0, 1, 0},
         {-1, 0, 0},
         {{{a, b, c}, 0, 0}, {{-a, b, c}, 1, 0}, {{a, b, -c}, 0, 1}, {{-a, b, -c}, 1, 1}}},
        {{0, -1, 0},
         {-1, 0, 0},
         {{{a, -b, -c}, 0, 1}, {{-a, -b, -c}, 1, 1}, {{a, -b, c}, 0, 0}, {{-a, -b, c}, 1, 0}}},
        {{0, 0, 1},
         {-1, 0, 0},
         {{{a, -b, c}, 0, 1}, {{-a, -b, c}, 1, 1}, {{a, b, c}, 0, 0}, {{-a, b, c}, 1, 0}}},
        {{0, 0, -1},
         {-1, 0, 0},
         {{{a, b, -c}, 0, 0}, {{-a, b, -c}, 1, 0}, {{a, -b, -c}, 0, 1}, {{-a, -b, -c}, 1, 1}}},
    };
    MeshArrays arrays = FullArrays({24, 0});
    FullVertexWriter writer(arrays.vertices);
    for (const Face& face : faces) {
        for (const Corner& corner : face.corners) {
            writer.Write(corner.position, corner.u, corner.v, face.normal, face.tangent);
        }
    }
    WriteQuadFaces(arrays.indices, 6);
    return arrays;
}

MeshArrays BuildHalfCube() {
    // The top of a unit cube standing on y = 0, and its +X and +Z sides.
    const float vertices[12][6] = {
        {0.5f, 1, 0.5f, 0, 1, 0},   {-0.5f, 1, 0.5f, 0, 1, 0}, {0.5f, 1, -0.5f, 0, 1, 0},
        {-0.5f, 1, -0.5f, 0, 1, 0}, {0.5f, 1, 0.5f, 1, 0, 0},  {0.5f, 1, -0.5f, 1, 0, 0},
        {0.5f, 0, 0.5f, 1, 0, 0},   {0.5f, 0, -0.5f, 1, 0, 0}, {0.5f, 0, 0.5f, 0, 0, 1},
        {-0.5f, 0, 0.5f, 0, 0, 1},  {0.5f, 1, 0.5f, 0, 0, 1},  {-0.5f, 1, 0.5f, 0, 0, 1},
    };
    MeshArrays arrays;
    arrays.format = PositionNormalVertexFormat;
    arrays.vertexCount = 12;
    arrays.vertices.assign(&vertices[0][0], &vertices[0][0] + 12 * 6);
    WriteQuadFaces(arrays.indices, 3);
    return arrays;
}

MeshArrays BuildGeosphere(int resolution, float size, float flatten) {
    int r = ClampResolution(resolution, LargestGeosphereResolution);
    MeshCounts counts = GeosphereCounts(r);
    const int n = 1 << r;
    const int perFace = static_cast<int>(counts.vertices / 4);

    const float k = 1.0f / std::sqrt(3.0f);
    const Vec3 corners[4] = {Vec3(1, 1, 1) * k, Vec3(1, -1, -1) * k, Vec3(-1, 1, -1) * k,
                             Vec3(-1, -1, 1) * k};
    const int faces[4][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}};
    // On the Y axis u comes out as 0.5 (atan2(0, 0) = 0); the tangent of that
    // meridian is +X.
    const Vec3 poleTangent(1.0f, 0.0f, 0.0f);

    MeshArrays arrays = FullArrays(counts);
    FullVertexWriter writer(arrays.vertices);
    const float step = 1.0f / static_cast<float>(n);
    for (int face = 0; face < 4; ++face) {
        const Vec3& a = corners[faces[face][0]];
        Vec3 e1 = corners[faces[face][1]] - a;
        Vec3 e2 = corners[faces[face][2]] - a;
        Vec3 faceNormal = Normalize(Cross(e2, e1));
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n - i; ++j) {
                Vec3 flat = a + e1 * (static_cast<float>(j) * step) + e2 * (static_cast<float>(i) * step);
                Vec3 sphere = Normalize(flat);
                Vec3 position = (sphere + (flat - sphere) * flatten) * size;
                Vec3 normal = sphere + (faceNormal - sphere) * flatten;
                float u = std::atan2(sphere.x, sphere.z) / Pi * 0.5f + 0.5f;
                float v =
                    std::atan2(std::sqrt(sphere.x * sphere.x + sphere.z * sphere.z), sphere.y) / Pi + 0.5f;
                writer.Write(position, u, v, normal, TangentAroundY(normal, poleTangent));
            }
        }
    }

    // Triangle t of a face: its base-4 digits, least significant first, each
    // place the triangle in one of the four sub-triangles of the next larger
    // level (three upright, the middle one flipped), so the order walks the
    // grid recursively and nearby triangles stay nearby in the index list.
    static const int flip[4] = {1, 1, -1, 1};
    static const int offset[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int64_t triangles = int64_t(n) * n;
    uint32_t* next = arrays.indices.data();
    for (int face = 0; face < 4; ++face) {
        const int64_t base = int64_t(face) * perFace + perFace;
        for (int64_t t = 0; t < triangles; ++t) {
            int point[3][2] = {{0, 0}, {1, 0}, {0, 1}};
            int64_t rest = t;
            for (int level = 0; rest > 0; ++level, rest >>= 2) {
                int digit = static_cast<int>(rest & 3);
                for (auto& p : point) {
                    p[0] = flip[digit] * p[0] + (offset[digit][0] << level);
                    p[1] = flip[digit] * p[1] + (offset[digit][1] << level);
                }
            }
            for (const auto& p : point) {
                int64_t rowsFromEnd = n - p[1];
                int64_t index = base - (rowsFromEnd + 1) * (rowsFromEnd + 2) / 2 + p[0];
                *next++ = static_cast<uint32_t>(index);
            }
        }
    }
    return arrays;
}

MeshArrays BuildPlane(int resolution, float size) {
    int r = ClampResolution(resolution, LargestPlaneResolution);
    MeshCounts counts = PlaneCounts(r);
    const uint32_t n = 1u << r;

    MeshArrays arrays = FullArrays(counts);
    FullVertexWriter writer(arrays.vertices);
    // Accumulated, not multiplied: the coordinates are sums of the steps.
    const float coordinateStep = 2.0f / static_cast<float>(n);
    const float texCoordStep = 1.0f / static_cast<float>(n);
    const Vec3 up(0.0f, 1.0f, 0.0f);
    const Vec3 tangent(1.0f, 0.0f, 0.0f);
    float z = -1.0f;
    float v = 0.0f;
    for (uint32_t i = 0; i <= n; ++i) {
        float x = -1.0f;
        float u = 0.0f;
        for (uint32_t j = 0; j <= n; ++j) {
            writer.Write(Vec3(x, 0.0f, z) * size, u, v, up, tangent);
            x += coordinateStep;
            u += texCoordStep;
        }
        z += coordinateStep;
        v += texCoordStep;
    }

    // Quads in Morton order: the even bits of q make the column, the odd bits the row.
    const uint32_t row = n + 1;
    uint32_t* next = arrays.indices.data();
    for (uint32_t q = 0; q < n * n; ++q) {
        uint32_t x = 0;
        uint32_t y = 0;
        for (int bit = 0; bit < r; ++bit) {
            x |= ((q >> (2 * bit)) & 1u) << bit;
            y |= ((q >> (2 * bit + 1)) & 1u) << bit;
        }
        uint32_t base = x + y * row;
        next = WriteQuad(next, base, base + 1, base + row, base + row + 1);
    }
    return arrays;
}

MeshArrays BuildPolarSphere(int resolution, float size) {
    int m = ClampResolution(resolution, LargestPolarSphereResolution);
    m = m < 3 ? 3 : m;
    MeshCounts counts = PolarSphereCounts(m);
    const uint32_t columns = 2 * static_cast<uint32_t>(m);

    MeshArrays arrays = FullArrays(counts);
    FullVertexWriter writer(arrays.vertices);
    // Angles and texture coordinates are accumulated, not multiplied.
    const float thetaStep = Pi / static_cast<float>(m - 1);
    const float vStep = 1.0f / static_cast<float>(m - 1);
    const float phiStep = TwoPi / static_cast<float>(columns - 1);
    const float uStep = 1.0f / static_cast<float>(columns - 1);
    float theta = 0.0f;
    float v = 0.0f;
    for (int i = 0; i < m; ++i) {
        float phi = 0.0f;
        float u = 0.0f;
        float sinTheta = std::sin(theta);
        float cosTheta = std::cos(theta);
        for (uint32_t k = 0; k < columns; ++k) {
            float sinPhi = std::sin(phi);
            float cosPhi = std::cos(phi);
            Vec3 d(sinPhi * sinTheta, cosTheta, cosPhi * sinTheta);
            // At the poles the column's own direction of growing azimuth, the
            // limit of the tangents of the row next to the pole.
            Vec3 columnTangent(cosPhi, 0.0f, -sinPhi);
            writer.Write(d * size, u, v, d, TangentAroundY(d, columnTangent));
            phi += phiStep;
            u += uStep;
        }
        theta += thetaStep;
        v += vStep;
    }

    uint32_t* next = arrays.indices.data();
    for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(m); ++i) {
        for (uint32_t j = 0; j + 1 < columns; ++j) {
            uint32_t base = i * columns + j;
            next = WriteQuad(next, base, base + 1, base + columns, base + columns + 1);
        }
    }
    return arrays;
}
