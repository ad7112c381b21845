/*
 * Implements the typed readers of the Json namespace and the member reading, reporting and budget
 * charging of JsonFields. Each Json::Read checks the rapidjson type before fetching, so a mismatch
 * returns false and leaves the output untouched. JsonFields builds on these: it finds a member,
 * then reports absence through Present or a wrong kind through ReportWrongKind. Every message
 * starts with the text Where gives, which is built at most once. ChargePayload and ChargeCount
 * check the optional PayloadBudget of the load and let everything through when there is none.
 */
#include "document/JsonFields.h"

#include "document/PayloadBudget.h"
#include "system/Log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace Json {

bool Read(const rapidjson::Value& value, int32_t& out) {
    // rapidjson keeps numbers written with a fraction or an exponent as
    // doubles, whatever their value, so IsInt is exactly the integer kind.
    if (!value.IsInt()) {
        return false;
    }
    out = value.GetInt();
    return true;
}

// IsUint admits only 0 to 4294967295, so -1 or 2.0 is refused instead of being wrapped or
// truncated.
bool Read(const rapidjson::Value& value, uint32_t& out) {
    if (!value.IsUint()) {
        return false;
    }
    out = value.GetUint();
    return true;
}

// Integers count as numbers too, so 3 reads as 3.0f; GetDouble converts any number kind before
// ToFloat rounds it.
bool Read(const rapidjson::Value& value, float& out) {
    if (!value.IsNumber()) {
        return false;
    }
    out = ToFloat(value.GetDouble());
    return true;
}

bool Read(const rapidjson::Value& value, bool& out) {
    if (!value.IsBool()) {
        return false;
    }
    out = value.GetBool();
    return true;
}

bool Read(const rapidjson::Value& value, std::string& out) {
    if (!value.IsString()) {
        return false;
    }
    // Copying by the stored length, not up to the first terminator, keeps strings that contain NUL
    // characters whole.
    out.assign(value.GetString(), value.GetStringLength());
    return true;
}

namespace {

// Reads the named real members into components, all or nothing.
template <size_t N>
bool ReadComponents(const rapidjson::Value& value, const char* const (&names)[N], float (&components)[N]) {
    if (!value.IsObject()) {
        return false;
    }
    // A missing or non-number member returns false partway through, with components partly
    // written; the Vec readers copy into out only on success, which keeps Read all or nothing.
    for (size_t i = 0; i < N; ++i) {
        auto member = value.FindMember(names[i]);
        if (member == value.MemberEnd() || !member->value.IsNumber()) {
            return false;
        }
        components[i] = ToFloat(member->value.GetDouble());
    }
    return true;
}

} // namespace

bool Read(const rapidjson::Value& value, Vec2& out) {
    static const char* const names[] = {"x", "y"};
    float c[2];
    if (!ReadComponents(value, names, c)) {
        return false;
    }
    out = Vec2(c[0], c[1]);
    return true;
}

bool Read(const rapidjson::Value& value, Vec3& out) {
    static const char* const names[] = {"x", "y", "z"};
    float c[3];
    if (!ReadComponents(value, names, c)) {
        return false;
    }
    out = Vec3(c[0], c[1], c[2]);
    return true;
}

bool Read(const rapidjson::Value& value, Vec4& out) {
    static const char* const names[] = {"x", "y", "z", "w"};
    float c[4];
    if (!ReadComponents(value, names, c)) {
        return false;
    }
    out = Vec4(c[0], c[1], c[2], c[3]);
    return true;
}

template <> const char* ExpectedKind<int32_t>() {
    return "an integer (no fraction or exponent, 32 bits)";
}
template <> const char* ExpectedKind<uint32_t>() {
    return "an unsigned integer (no fraction or exponent, 32 bits)";
}
template <> const char* ExpectedKind<float>() {
    return "a number";
}
template <> const char* ExpectedKind<bool>() {
    return "true or false";
}
template <> const char* ExpectedKind<std::string>() {
    return "a string";
}
template <> const char* ExpectedKind<Vec2>() {
    return "a Vec2 object with numbers \"x\", \"y\"";
}
template <> const char* ExpectedKind<Vec3>() {
    return "a Vec3 object with numbers \"x\", \"y\", \"z\"";
}
template <> const char* ExpectedKind<Vec4>() {
    return "a Vec4 object with numbers \"x\", \"y\", \"z\", \"w\"";
}

const char* KindName(const rapidjson::Value& value) {
    switch (value.GetType()) {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a boolean";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    case rapidjson::kNumberType:
        // rapidjson keeps a number written with a fraction or an exponent, or
        // too large for 64 bits, as a double.
        if (value.IsDouble()) {
            return "a real number";
        }
        // IsInt means the value fits 32-bit signed, and IsUint then separates the non-negative
        // ones: 5 gives "an integer", -5 gives "a negative integer".
        if (value.IsInt()) {
            return value.IsUint() ? "an integer" : "a negative integer";
        }
        // Not IsInt but IsUint means 2147483648 to 4294967295; otherwise the value needs 64 bits,
        // as 5000000000 or -3000000000 do.
        return value.IsUint() ? "an integer beyond 2147483647" : "an integer beyond 32 bits";
    }
    return "an unknown value";
}

float ToFloat(double value) {
    // Halfway between FLT_MAX and the next power of two: from here on IEEE
    // rounding to float gives an infinity.
    constexpr double overflow = 0x1.ffffffp+127;
    // A double to float cast of an out-of-range value is undefined in C++, so this branch gives
    // the infinity itself: 3.5e38 becomes +infinity, while FLT_MAX itself is cast normally.
    if (std::fabs(value) >= overflow) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

} // namespace Json

JsonFields::JsonFields(const rapidjson::Value& object, std::string where, PayloadBudget* budget)
    : object(object), where(std::move(where)), budget(budget) {}

JsonFields::JsonFields(const rapidjson::Value& object, Describer describe, const void* context,
                       PayloadBudget* budget)
    : object(object), describe(describe), context(context), budget(budget) {}

const std::string& JsonFields::Where() const {
    // The first call runs describe on context, stores the text and clears describe, so later
    // messages reuse it; with the string constructor describe is null and the given text is
    // returned as is.
    if (describe) {
        where = describe(context);
        describe = nullptr;
    }
    return where;
}

const rapidjson::Value* JsonFields::Find(const char* key) const {
    // A non-object makes every key absent instead of reaching FindMember, which rapidjson asserts
    // on for other types.
    if (!object.IsObject()) {
        return nullptr;
    }
    auto member = object.FindMember(key);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

const rapidjson::Value* JsonFields::ReadArray(const char* key, Need need) const {
    const rapidjson::Value* value = Present(key, Find(key), need);
    // An absent member returns null after Present has logged it only if required; a member of the
    // wrong kind is logged and also gives null, so callers see both the same way.
    if (value && !value->IsArray()) {
        ReportWrongKind(key, "an array", *value);
        return nullptr;
    }
    return value;
}

const rapidjson::Value* JsonFields::ReadObject(const char* key, Need need) const {
    const rapidjson::Value* value = Present(key, Find(key), need);
    if (value && !value->IsObject()) {
        ReportWrongKind(key, "an object", *value);
        return nullptr;
    }
    return value;
}

bool JsonFields::ChargePayload(uint64_t bytes, const char* what) const {
    // Charge on the budget decides whether the bytes fit; the message is written only on refusal.
    if (!budget || budget->Charge(bytes)) {
        return true;
    }
    LOG_ERROR(
        "%s: the %s of %llu bytes would take the document's embedded payloads past their budget of %llu "
        "bytes (%llu used); the node gets no %s",
        Where().c_str(), what, static_cast<unsigned long long>(bytes),
        static_cast<unsigned long long>(budget->Limit()), static_cast<unsigned long long>(budget->Used()),
        what);
    return false;
}

bool JsonFields::ChargeCount(uint64_t count, const char* what, uint64_t limit) const {
    if (!budget) {
        return true;
    }
    uint64_t& tally = budget->Tally(what);
    // Testing count against limit first keeps limit - count from wrapping, and the second test
    // equals tally + count <= limit without overflow. With limit 100 and tally 90, count 10 passes
    // and the tally becomes 100, while count 11 is refused and the tally stays 90.
    if (count <= limit && tally <= limit - count) {
        tally += count;
        return true;
    }
    LOG_ERROR("%s: %llu %s would take the document past its limit of %llu %s (%llu so far); they are skipped",
              Where().c_str(), static_cast<unsigned long long>(count), what,
              static_cast<unsigned long long>(limit), what, static_cast<unsigned long long>(tally));
    return false;
}

void JsonFields::Report(const char* format, ...) const {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts a message longer than 1023 characters and still ends it with a terminator, so
    // an overlong report is shortened rather than overrunning text.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    LOG_ERROR("%s: %s", Where().c_str(), text);
}

const rapidjson::Value* JsonFields::Present(const char* key, const rapidjson::Value* value, Need need) const {
    // An absent optional member passes through silently; the value is returned unchanged either
    // way, so callers test it themselves.
    if (!value && need == Need::Required) {
        LOG_ERROR("%s: \"%s\" is missing", Where().c_str(), key);
    }
    return value;
}

void JsonFields::ReportWrongKind(const char* key, const char* expected, const rapidjson::Value& value) const {
    LOG_ERROR("%s: \"%s\" must be %s, not %s; it is ignored", Where().c_str(), key, expected,
              Json::KindName(value));
}
