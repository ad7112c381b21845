#pragma once

#include "system/EnumMapper.h"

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

// Component names as documents write them, for EnumMapper<char>. Intensity (3)
// is stored before frequency (2): look entries up by number or name, never by
// position.
extern const EnumEntry<char> splineComponentTable[SplineComponentNumber::Count + 1];
