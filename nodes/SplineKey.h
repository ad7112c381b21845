#pragma once

#include <cstdint>

// One key of a spline component. Tangents are slopes in value per time unit;
// every operation writes both together, so they are always equal.
struct SplineKey {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    // The interval from this key to the next is a straight line.
    uint8_t linear = 0;
    // The tangents are computed from the neighbouring keys.
    uint8_t autotangent = 1;
    // Kept for the authoring tool; nothing here reads it.
    uint8_t breakpoint = 0;
};
