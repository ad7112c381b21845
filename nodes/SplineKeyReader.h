#pragma once

#include <rapidjson/fwd.h>

#include <cstddef>

class FloatSplineNode;
class JsonFields;

// Adds the keys that a "Float Spline" node object of a document carries.
//
// Components are read in number order (base, noise, beat_spike_frequency,
// beat_spike_intensity, beat_quantizer) whatever their order in the object,
// each one's keys in array order: AddKey with "time" and "value", then
// SetAutotangent, SetBreakpoint and SetLinear on the index it returned.
//
// Bad data is logged and skipped, never trusted: a node value that is not an
// object or a component member that is not an array is ignored; a component
// with more keys than FloatSplineNode::MaxKeysPerComponent, or with more than
// are left of the document's NodeLimits::MaxSplineKeysPerDocument (counted
// through load, the node object of the document being loaded, when given),
// is ignored whole;
// a key that is not an object, misses one of its five members, has one of
// the wrong JSON type, or has a time or value that is not a finite 32-bit
// float is skipped and the next key is read.
//
// Returns the number of keys added.
size_t ReadFloatSplineKeys(const rapidjson::Value& nodeObject, FloatSplineNode& spline,
                           const JsonFields* load = nullptr);
