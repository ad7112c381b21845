#pragma once

#include "system/Callback.h"

#include <cstddef>

// Called once per frame with the frame's beat time.
using TimeCallback = Callback<float>;

// The process-wide set of per-frame beat-time callbacks. Ordered by target
// address, then by function, so the call order is stable; inserting an equal
// pair again changes nothing. Time nodes insert themselves when constructed
// and erase themselves when destroyed.
class TimeCallbacks {
public:
    static void Insert(const TimeCallback& callback);
    static void Erase(const TimeCallback& callback);
    static bool Contains(const TimeCallback& callback);
    static size_t Count();

    // For the frame loop: calls every member in set order. A callback may
    // insert or erase members while this runs: an erased member is not called
    // afterwards, one inserted after the current position is.
    static void CallAll(float beatTime);
};
