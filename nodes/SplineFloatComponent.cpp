#include "nodes/SplineFloatComponent.h"

namespace {
// Intervals and time spans shorter than this count as empty.
constexpr float MinSpan = 0.0001f;
} // namespace

void SplineFloatComponent::UpdateTangent(int index) {
    if (!IsValidIndex(index) || !keys[index].autotangent) {
        return;
    }
    int count = static_cast<int>(keys.size());
    float slope = 0.0f;
    if (index > 0 && index < count - 1) {
        float dv = keys[index + 1].value - keys[index - 1].value;
        float dt = keys[index + 1].time - keys[index - 1].time;
        // Neighbours at (nearly) the same time: the undivided difference
        // stands in for a slope that would be huge or infinite.
        slope = dt > MinSpan ? dv / dt : dv;
    }
    keys[index].inTangent = slope;
    keys[index].outTangent = slope;
}

float SplineFloatComponent::Evaluate(float x) {
    int n = static_cast<int>(keys.size());
    int i = cursor < n ? cursor : -1;
    while (i < n - 1 && x >= keys[i + 1].time) {
        ++i;
    }
    while (i >= 0 && x < keys[i].time) {
        --i;
    }
    cursor = i;

    if (n == 0) {
        return 0.0f;
    }
    if (i == -1) {
        return keys[0].value;
    }
    if (i == n - 1) {
        return keys[n - 1].value;
    }

    const SplineKey& k0 = keys[i];
    const SplineKey& k1 = keys[i + 1];
    float d = k1.time - k0.time;
    if (k0.linear) {
        if (d <= MinSpan) {
            return k0.value;
        }
        return ((x - k0.time) * k1.value + (k1.time - x) * k0.value) / d;
    }

    // Cubic Hermite. The grouping and order of every operation below is
    // fixed so that a frame renders bit for bit the same on every build: the
    // terms are summed in this order in single precision, and the build
    // forbids fused multiply-adds.
    float s = (x - k0.time) / d;
    float dv = k1.value - k0.value;
    float tOut0 = k0.outTangent;
    float tIn1 = k1.inTangent;
    float s2 = s * s;
    float s3 = s2 * s;
    float quadratic = (3.0f * dv - ((tOut0 + tOut0) + tIn1) * d) * s2;
    float linearPart = (tOut0 * d) * s + k0.value;
    float cubic = ((tIn1 + tOut0) * d - (dv + dv)) * s3;
    return (quadratic + linearPart) + cubic;
}
