#pragma once

#include "nodes/SplineComponent.h"

// A float curve: cubic Hermite between keys, or straight lines where a key is
// marked linear; the first and last values hold outside the keys.
class SplineFloatComponent : public SplineComponent {
public:
    // Slope from the two neighbours; the first and last key get 0.
    void UpdateTangent(int index) override;

    // The curve's value at x; 0 without keys. Moves the cursor to the interval
    // that holds x, so nearby successive reads search a step or two.
    float Evaluate(float x);
};
