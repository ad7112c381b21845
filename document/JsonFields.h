#pragma once

#include "math/Vector.h"
#include "system/Logger.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

class PayloadBudget;

// The value encodings of documents, on top of rapidjson's DOM. rapidjson
// asserts (or, with asserts compiled out, reads garbage) when a value is read
// as the wrong type, so everything here tests the type before reading.
namespace Json {

// Each Read stores the value and returns true when the JSON value has the
// document kind of T; otherwise it returns false and leaves out unchanged.
//   int32_t   integer: written without fraction or exponent, within 32 bits
//             (1.0 and 1e2 are reals, not integers)
//   uint32_t  unsigned integer: the same, within 0 .. 4294967295
//   float     real: any number, read as a double and rounded to float
//   bool      true or false only
//   string    a string; \u0000 escapes stay in it
//   Vec2/3/4  an object with the real members "x", "y" (, "z" (, "w")); other
//             members are ignored; never an array
bool Read(const rapidjson::Value& value, int32_t& out);
bool Read(const rapidjson::Value& value, uint32_t& out);
bool Read(const rapidjson::Value& value, float& out);
bool Read(const rapidjson::Value& value, bool& out);
bool Read(const rapidjson::Value& value, std::string& out);
bool Read(const rapidjson::Value& value, Vec2& out);
bool Read(const rapidjson::Value& value, Vec3& out);
bool Read(const rapidjson::Value& value, Vec4& out);

// What Read expects for T, for messages: "an integer", "a Vec3 object", ...
template <typename T> const char* ExpectedKind();
template <> const char* ExpectedKind<int32_t>();
template <> const char* ExpectedKind<uint32_t>();
template <> const char* ExpectedKind<float>();
template <> const char* ExpectedKind<bool>();
template <> const char* ExpectedKind<std::string>();
template <> const char* ExpectedKind<Vec2>();
template <> const char* ExpectedKind<Vec3>();
template <> const char* ExpectedKind<Vec4>();

// What a value is, for messages: "a string", "a real number", "an object", ...
const char* KindName(const rapidjson::Value& value);

// Rounds to the nearest float. A double beyond the float range becomes an
// infinity, as IEEE rounding gives, without the undefined cast.
float ToFloat(double value);

} // namespace Json

// One JSON object of a document, read member by member in the encodings above.
// Failed reads log an Error that starts with the object's description (for
// example `Node 7 ("Float Spline")` or `Node 7 ("Float Spline"), "base"[2]`),
// names the key and what was wrong, and ends with "; it is ignored"; the caller
// leaves whatever the member would have set as it was.
class JsonFields {
public:
    enum class Need { Required, Optional };

    // Makes the description from context when a message first needs it.
    using Describer = std::string (*)(const void* context);

    // object need not be an object: then every member counts as absent.
    // budget is the payload budget of the document load the object belongs
    // to; null outside a load.
    JsonFields(const rapidjson::Value& object, std::string where, PayloadBudget* budget = nullptr);
    // The same with the description made only if a message is written: a
    // loader reading thousands of sound objects builds none. context must
    // outlive this object.
    JsonFields(const rapidjson::Value& object, Describer describe, const void* context,
               PayloadBudget* budget = nullptr);

    const rapidjson::Value& Object() const { return object; }
    // The description messages start with.
    const std::string& Where() const;

    // The member, or null when it is absent.
    const rapidjson::Value* Find(const char* key) const;
    bool Has(const char* key) const { return Find(key) != nullptr; }

    // True when the member is present and of the right kind. An absent
    // optional member returns false silently; an absent required member and a
    // member of the wrong kind are logged.
    template <typename T> bool Read(const char* key, T& out, Need need = Need::Required) const {
        return ReadMember(key, Find(key), out, need);
    }
    // Read for a member the caller has already found by its key (null when
    // absent), with the same result and messages: a caller that walks an
    // object's members once looks none of them up again.
    template <typename T>
    bool ReadMember(const char* key, const rapidjson::Value* value, T& out,
                    Need need = Need::Required) const {
        if (!Present(key, value, need)) {
            return false;
        }
        if (!Json::Read(*value, out)) {
            ReportWrongKind(key, Json::ExpectedKind<T>(), *value);
            return false;
        }
        return true;
    }
    // The member when it is an array (or an object), else null after the same
    // logging as Read.
    const rapidjson::Value* ReadArray(const char* key, Need need = Need::Required) const;
    const rapidjson::Value* ReadObject(const char* key, Need need = Need::Required) const;

    // Charges bytes of an embedded payload (a "what", for the message) to the
    // load's budget before the reader allocates them. False, after an Error
    // naming the object, when they would take the load past its budget; true
    // without a budget.
    bool ChargePayload(uint64_t bytes, const char* what) const;
    // Adds count to the load's tally of what (for example "spline keys") before
    // the reader adds them. False, after an Error naming the object and the
    // limit, when the tally would pass limit; true outside a load.
    bool ChargeCount(uint64_t count, const char* what, uint64_t limit) const;

    // Logs "<where>: <text>" at level Error, for faults a caller finds itself
    // (an array element of the wrong kind, a value out of range).
    void Report(const char* format, ...) const __attribute__((format(LUMO_PRINTF_FORMAT, 2, 3)));

private:
    // value, after reporting it missing when it is null and needed.
    const rapidjson::Value* Present(const char* key, const rapidjson::Value* value, Need need) const;
    void ReportWrongKind(const char* key, const char* expected, const rapidjson::Value& value) const;

    const rapidjson::Value& object;
    mutable std::string where;
    mutable Describer describe = nullptr;
    const void* context = nullptr;
    PayloadBudget* budget;
};
