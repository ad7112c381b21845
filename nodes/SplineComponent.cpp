#include "nodes/SplineComponent.h"

#include <algorithm>

int SplineComponent::InsertKey(float time, float value) {
    // Keys are sorted, so the first key later than time is where the scan
    // "while time >= key time" stops; equal times therefore keep the order
    // they were added in.
    auto position = std::upper_bound(keys.begin(), keys.end(), time,
                                     [](float t, const SplineKey& key) { return t < key.time; });
    int index = static_cast<int>(position - keys.begin());

    SplineKey key;
    key.time = time;
    key.value = value;
    key.linear = index > 0 ? keys[index - 1].linear : 0;
    keys.insert(position, key);

    UpdateTangent(index - 1);
    UpdateTangent(index);
    UpdateTangent(index + 1);
    return index;
}

bool SplineComponent::SetAutotangent(int index, bool flag) {
    if (!IsValidIndex(index)) {
        return false;
    }
    keys[index].autotangent = flag ? 1 : 0;
    UpdateTangent(index);
    return true;
}

bool SplineComponent::SetBreakpoint(int index, bool flag) {
    if (!IsValidIndex(index)) {
        return false;
    }
    keys[index].breakpoint = flag ? 1 : 0;
    UpdateTangent(index);
    return true;
}

bool SplineComponent::SetLinear(int index, bool flag) {
    if (!IsValidIndex(index)) {
        return false;
    }
    keys[index].linear = flag ? 1 : 0;
    return true;
}
