/*
 * Maps each spline component number to the name documents use for it, so loaders can find a
 * component's member by name.
 */
#include "nodes/SplineComponentTable.h"

// Sized Count + 1 so that the extra entry, numbered -1, closes the table after the five
// components.
const EnumEntry<char> splineComponentTable[SplineComponentNumber::Count + 1] = {
    {"base", SplineComponentNumber::Base},
    {"noise", SplineComponentNumber::Noise},
    {"beat_spike_intensity", SplineComponentNumber::BeatSpikeIntensity},
    {"beat_spike_frequency", SplineComponentNumber::BeatSpikeFrequency},
    {"beat_quantizer", SplineComponentNumber::BeatQuantizer},
    {"", -1},
};
