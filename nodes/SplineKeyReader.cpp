/*
 * Reads a spline node's JSON keys component by component, checking each key in full before
 * anything reaches the spline. ReadFloatSplineKeys picks the components by number, weighs each
 * array against the per-component and per-document limits, and hands every key to ReadKey. ReadKey
 * uses ReadReal and ReadBool for the five members, and only then calls AddKey and the three flag
 * setters on the index it got back.
 */
#include "nodes/SplineKeyReader.h"

#include "document/JsonFields.h"
#include "nodes/FloatSplineNode.h"
#include "nodes/NodeLimits.h"
#include "system/Log.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>

namespace {

// A JSON number as a 32-bit float; false when it is missing, not a number, or
// not finite once rounded to float.
bool ReadReal(const rapidjson::Value& key, const char* member, float& out) {
    auto it = key.FindMember(member);
    if (it == key.MemberEnd() || !it->value.IsNumber()) {
        return false;
    }
    // GetDouble also converts integer JSON numbers, so a time written as 2 reads as 2.0.
    double value = it->value.GetDouble();
    // Checked in double: converting an out-of-range double to float is undefined.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
        return false;
    }
    // A value too small for a float, such as 1e-50, rounds toward 0 here and is still accepted.
    out = static_cast<float>(value);
    return true;
}

bool ReadBool(const rapidjson::Value& key, const char* member, bool& out) {
    auto it = key.FindMember(member);
    // An integer 0 or 1 is not a JSON boolean, so it fails here and the key is skipped.
    if (it == key.MemberEnd() || !it->value.IsBool()) {
        return false;
    }
    out = it->value.GetBool();
    return true;
}

// Adds one key object; false (logged) when it is malformed.
bool ReadKey(const rapidjson::Value& key, int component, const char* componentName,
             rapidjson::SizeType position, FloatSplineNode& spline) {
    const char* splineName = spline.GetName().c_str();
    if (!key.IsObject()) {
        LOG_ERROR("Spline \"%s\", %s key %u: not an object; key skipped.", splineName, componentName,
                  position);
        return false;
    }
    // All five members are read and checked before the spline is touched, so a malformed key
    // leaves no partial key behind.
    float reals[2] = {};
    const char* realNames[2] = {"time", "value"};
    // Time is checked before value, so a key missing both is reported for "time" only.
    for (int i = 0; i < 2; ++i) {
        if (!ReadReal(key, realNames[i], reals[i])) {
            LOG_ERROR("Spline \"%s\", %s key %u: \"%s\" is missing, not a number or not finite; key skipped.",
                      splineName, componentName, position, realNames[i]);
            return false;
        }
    }
    bool flags[3] = {};
    const char* flagNames[3] = {"autotangent", "breakpoint", "linear"};
    for (int i = 0; i < 3; ++i) {
        if (!ReadBool(key, flagNames[i], flags[i])) {
            LOG_ERROR("Spline \"%s\", %s key %u: \"%s\" is missing or not a boolean; key skipped.",
                      splineName, componentName, position, flagNames[i]);
            return false;
        }
    }

    // A negative index counts as a refused key: it is not counted as added, no flag is set, and
    // nothing is logged here.
    int index = spline.AddKey(component, reals[0], reals[1]);
    if (index < 0) {
        return false;
    }
    // The setters' results go unchecked because the index was just returned by AddKey.
    spline.SetAutotangent(component, index, flags[0]);
    spline.SetBreakpoint(component, index, flags[1]);
    spline.SetLinear(component, index, flags[2]);
    return true;
}

} // namespace

size_t ReadFloatSplineKeys(const rapidjson::Value& nodeObject, FloatSplineNode& spline,
                           const JsonFields* load) {
    if (!nodeObject.IsObject()) {
        LOG_ERROR("Spline \"%s\": the node is not a JSON object; no keys read.", spline.GetName().c_str());
        return 0;
    }
    size_t added = 0;
    // The loop walks component numbers rather than the object's members, so members with other
    // names are ignored.
    for (int component = 0; component < SplineComponentNumber::Count; ++component) {
        const char* componentName = EnumMapper<char>::GetStringFromEnum(splineComponentTable, component);
        // A number that has no table entry is passed over silently.
        if (!componentName) {
            continue;
        }
        auto member = nodeObject.FindMember(componentName);
        if (member == nodeObject.MemberEnd()) {
            continue;
        }
        const rapidjson::Value& keys = member->value;
        if (!keys.IsArray()) {
            LOG_ERROR("Spline \"%s\": \"%s\" is not an array of keys; component skipped.",
                      spline.GetName().c_str(), componentName);
            continue;
        }
        // Keys already in the component count toward the limit, so reading into a spline that
        // already has keys still cannot push it past the limit.
        size_t existing = spline.GetComponent(component)->GetKeys().size();
        // Written as a subtraction so that adding the existing and new counts cannot overflow:
        // with 10 keys present, the array may hold at most the limit minus 10.
        if (keys.Size() > FloatSplineNode::MaxKeysPerComponent - existing) {
            LOG_ERROR("Spline \"%s\": \"%s\" has %u keys, more than the %zu a component can hold; component "
                      "skipped.",
                      spline.GetName().c_str(), componentName, keys.Size(),
                      FloatSplineNode::MaxKeysPerComponent);
            continue;
        }
        // The whole array is charged before any key is read, so keys later skipped as malformed
        // still count toward the document total; a refused charge skips the component without a
        // message from this function.
        if (load && !load->ChargeCount(keys.Size(), "spline keys", NodeLimits::MaxSplineKeysPerDocument)) {
            continue;
        }
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
            // A skipped key does not stop the loop, and only the keys ReadKey added are counted.
            added += ReadKey(keys[i], component, componentName, i, spline) ? 1 : 0;
        }
    }
    return added;
}
