/*
 * Builds interleaved vertex layouts from usage masks and creates the three formats the engine
 * shares.
 */
#include "render/VertexFormat.h"

ValueType VertexUsageType(VertexUsage usage) {
    return usage == VertexUsage::TexCoord ? ValueType::Vec2 : ValueType::Vec3;
}

VertexFormat::VertexFormat(int usageMask) : mask(usageMask) {
    attributes.reserve(VertexUsageCount);
    for (int usage = 0; usage < VertexUsageCount; ++usage) {
        if ((usageMask & (1 << usage)) == 0) {
            continue;
        }
        int size = ValueTypeSize(VertexUsageType(static_cast<VertexUsage>(usage)));
        // Each present attribute starts at the running stride: for mask 5, position sits at offset
        // 0, normal right after it, and the stride is their two sizes summed.
        attributes.push_back({usage, size, stride});
        stride += size;
    }
    // Taken only now: the vector no longer moves.
    for (const VertexAttribute& attribute : attributes) {
        byUsage[attribute.usage] = &attribute;
    }
}

// Initialisation order across files is unspecified, so code in other files must not read these
// during its own static initialisation.
const std::shared_ptr<VertexFormat> FullVertexFormat = std::make_shared<VertexFormat>(15);
const std::shared_ptr<VertexFormat> PositionNormalVertexFormat = std::make_shared<VertexFormat>(5);
const std::shared_ptr<VertexFormat> PositionTexCoordVertexFormat = std::make_shared<VertexFormat>(3);
