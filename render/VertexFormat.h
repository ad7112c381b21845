#pragma once

#include "gfx/ValueType.h"

#include <memory>
#include <vector>

// Vertex attribute usages; each one's number is also its attribute location
// in every engine vertex shader ("aPosition" 0 ... "aTangent" 3).
enum class VertexUsage : int { Position = 0, TexCoord = 1, Normal = 2, Tangent = 3 };
constexpr int VertexUsageCount = 4;

// Position, normal and tangent are Vec3, the texture coordinate Vec2.
ValueType VertexUsageType(VertexUsage usage);

struct VertexAttribute {
    int usage = 0;
    int size = 0;   // bytes
    int offset = 0; // bytes from the start of the vertex
};

// The layout of one interleaved vertex, built from a usage mask (bit n set =
// usage n present; higher bits ignored): the present attributes in ascending
// usage order, packed without gaps. Immutable.
class VertexFormat {
public:
    explicit VertexFormat(int mask);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    int stride = 0;
    int mask = 0;
    std::vector<VertexAttribute> attributes;
    // Per usage, the attribute entry (pointing into attributes) or null.
    const VertexAttribute* byUsage[VertexUsageCount] = {};
};

// The formats shared by every mesh the engine makes itself, created during
// static initialisation.
extern const std::shared_ptr<VertexFormat> FullVertexFormat;             // mask 15: all four
extern const std::shared_ptr<VertexFormat> PositionNormalVertexFormat;   // mask 5
extern const std::shared_ptr<VertexFormat> PositionTexCoordVertexFormat; // mask 3
