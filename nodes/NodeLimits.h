#pragma once

#include <cstddef>

// What animation nodes accept from a document.
namespace NodeLimits {

// Keys are kept sorted and inserted one by one, so a component's keys cost
// up to their count squared to load when a document lists them out of order.
constexpr size_t MaxKeysPerComponent = 65536;

// Keys of all the splines of one document together.
constexpr size_t MaxSplineKeysPerDocument = 262144;

} // namespace NodeLimits
