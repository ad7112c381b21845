#pragma once

#include <cstdint>

// What one document load may allocate for embedded payloads (mesh vertex and
// index data, texture pixels) all together. Each payload has its own cap too,
// but a few kilobytes of document can name many payloads just under it, each
// padded with zeros from an empty array: readers charge the budget before they
// allocate, and the payload that would go over it is refused.
class PayloadBudget {
public:
    static constexpr uint64_t DefaultLimit = uint64_t(1) << 30;

    explicit PayloadBudget(uint64_t limit = DefaultLimit) : limit(limit) {}

    // Takes bytes from the budget; false, taking nothing, when they do not fit.
    bool Charge(uint64_t bytes) {
        if (bytes > limit - used) {
            return false;
        }
        used += bytes;
        return true;
    }
    uint64_t Used() const { return used; }
    uint64_t Limit() const { return limit; }

private:
    uint64_t limit;
    uint64_t used = 0;
};
