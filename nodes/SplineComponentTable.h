#pragma once

// Spline component numbers as documents and the key editing operations of
// FloatSplineNode use them.
namespace SplineComponentNumber {
constexpr int Base = 0;
constexpr int Noise = 1;
constexpr int BeatSpikeFrequency = 2;
constexpr int BeatSpikeIntensity = 3;
constexpr int BeatQuantizer = 4;
constexpr int Count = 5;
} // namespace SplineComponentNumber

// One {name, number} pair of the component table. The table ends with the
// pair {"", -1}.
struct SplineComponentEntry {
    const char* name;
    int value;
};

// Intensity (3) is stored before frequency (2): lookups go by number or
// name, never by position.
extern const SplineComponentEntry splineComponentTable[SplineComponentNumber::Count + 1];

namespace SplineComponentNames {
// The name of a component number, or null (logged) when the table has none.
const char* FromNumber(int number);
// The number of a component name (exact, case-sensitive), or -1.
int ToNumber(const char* name);
} // namespace SplineComponentNames
