#include "nodes/SplineComponentTable.h"

#include "system/Log.h"

#include <cstring>

const SplineComponentEntry splineComponentTable[SplineComponentNumber::Count + 1] = {
    {"base", SplineComponentNumber::Base},
    {"noise", SplineComponentNumber::Noise},
    {"beat_spike_intensity", SplineComponentNumber::BeatSpikeIntensity},
    {"beat_spike_frequency", SplineComponentNumber::BeatSpikeFrequency},
    {"beat_quantizer", SplineComponentNumber::BeatQuantizer},
    {"", -1},
};

namespace SplineComponentNames {

const char* FromNumber(int number) {
    for (const SplineComponentEntry* entry = splineComponentTable; entry->value != -1; ++entry) {
        if (entry->value == number) {
            return entry->name;
        }
    }
    LOG_ERROR("Unknown spline component number: %d.", number);
    return nullptr;
}

int ToNumber(const char* name) {
    if (!name) {
        return -1;
    }
    for (const SplineComponentEntry* entry = splineComponentTable; entry->value != -1; ++entry) {
        if (std::strcmp(entry->name, name) == 0) {
            return entry->value;
        }
    }
    return -1;
}

} // namespace SplineComponentNames
