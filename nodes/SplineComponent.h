#pragma once

#include "nodes/SplineKey.h"

#include <vector>

// One curve of a spline: keys kept sorted by time. Keys are only ever added.
class SplineComponent {
public:
    SplineComponent() = default;
    virtual ~SplineComponent() = default;
    SplineComponent(const SplineComponent&) = delete;
    SplineComponent& operator=(const SplineComponent&) = delete;

    // Recomputes the tangents of the key at index from its neighbours when its
    // autotangent flag is set; does nothing for an index out of range.
    virtual void UpdateTangent(int index) = 0;

    // Inserts a key after every key whose time is <= time, inheriting the
    // linear flag of the key before it, and updates the tangents around it.
    // Returns its index. The time must not be NaN.
    int InsertKey(float time, float value);

    // Flag setters return false, changing nothing, for an index out of range.
    bool SetAutotangent(int index, bool flag);
    bool SetBreakpoint(int index, bool flag);
    bool SetLinear(int index, bool flag);

    const std::vector<SplineKey>& GetKeys() const { return keys; }
    int GetCursor() const { return cursor; }

protected:
    bool IsValidIndex(int index) const { return index >= 0 && index < static_cast<int>(keys.size()); }

    std::vector<SplineKey> keys;
    // The key interval the last evaluation found: where the next search starts.
    int cursor = -1;
};
