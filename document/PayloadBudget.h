#pragma once

#include "document/DocumentLimits.h"

#include <cstdint>
#include <map>
#include <string>

// What one document load may allocate for embedded payloads (mesh vertex and
// index data, texture pixels) all together. Each payload has its own cap too,
// but a few kilobytes of document can name many payloads just under it, each
// padded with zeros from an empty array: readers charge the budget before they
// allocate, and the payload that would go over it is refused.
class PayloadBudget {
public:
    static constexpr uint64_t DefaultLimit = DocumentLimits::MaxPayloadBytes;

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

    // Running counts of what other floors bound per document rather than per
    // node (the keys of all splines), by name; 0 until first charged.
    uint64_t& Tally(const std::string& what) { return tallies[what]; }

private:
    uint64_t limit;
    uint64_t used = 0;
    std::map<std::string, uint64_t> tallies;
};
