/*
 * Tests the JSON reading helpers: `Json::Read` for numbers, booleans, strings and vectors,
 * `Json::ToFloat`'s rounding, and `JsonFields`, which reads named members of one JSON value and
 * logs each fault as a single Error line. Every line starts with a description of the owning
 * object, given either as a fixed string or made by a callback from a context pointer. Budget and
 * count charges go through the `PayloadBudget` handed to `JsonFields` and report with the same
 * prefix. `LogCapture` collects the lines so whole messages can be compared.
 */
#include "document/JsonFields.h"
#include "document/PayloadBudget.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Flags a test failure on a parse error but still returns the document, so the caller's checks go
// on.
rapidjson::Document Parse(const char* text) {
    rapidjson::Document dom;
    dom.Parse(text);
    EXPECT_FALSE(dom.HasParseError()) << text;
    return dom;
}

} // namespace

// The number kinds go by how the number is written, not by its value.
TEST(JsonValue, NumberKinds) {
    // The expected result of reading the text into an `int32_t` and into a `uint32_t`.
    struct Case {
        const char* text;
        bool integer;
        bool unsignedInteger;
    };
    // For example, "-0" has no fraction, so it fits both integer kinds. "2147483648" is one past
    // the `int32_t` maximum but fits `uint32_t`. "-0.0" is written with a fraction, so it fits
    // neither.
    const Case cases[] = {
        {"0", true, true},
        {"-0", true, true},
        {"7", true, true},
        {"-7", true, false},
        {"2147483647", true, true},
        {"-2147483648", true, false},
        {"2147483648", false, true},
        {"4294967295", false, true},
        {"4294967296", false, false},
        {"-2147483649", false, false},
        {"1.0", false, false},
        {"1e2", false, false},
        {"1E+0", false, false},
        {"-0.0", false, false},
        {"123456789012345678901234567890", false, false},
    };
    for (const Case& c : cases) {
        rapidjson::Document dom = Parse(c.text);
        // The outputs start at 42 so the test can check that a failed read leaves them unchanged.
        int32_t i = 42;
        uint32_t u = 42;
        float f = 42.0f;
        EXPECT_EQ(Json::Read(dom, i), c.integer) << c.text;
        EXPECT_EQ(Json::Read(dom, u), c.unsignedInteger) << c.text;
        EXPECT_TRUE(Json::Read(dom, f)) << c.text << ": every number is a real";
        if (!c.integer) {
            EXPECT_EQ(i, 42) << "a failed read leaves the output alone";
        }
    }
    // No non-number kind reads as any number; the `||` chain is false only when all three reads
    // fail.
    for (const char* text : {"true", "null", "\"1\"", "[1]", "{}"}) {
        rapidjson::Document dom = Parse(text);
        int32_t i = 0;
        uint32_t u = 0;
        float f = 0.0f;
        EXPECT_FALSE(Json::Read(dom, i) || Json::Read(dom, u) || Json::Read(dom, f)) << text;
    }
}

TEST(JsonValue, RealsRoundToFloatAndOverflowToInfinity) {
    const float max = std::numeric_limits<float>::max();
    // `ToFloat` rounds to the nearest float, so the double 0.1 becomes the same value as the
    // literal 0.1f.
    EXPECT_EQ(Json::ToFloat(0.1), 0.1f);
    EXPECT_EQ(Json::ToFloat(1e300), INFINITY);
    EXPECT_EQ(Json::ToFloat(-1e300), -INFINITY);
    EXPECT_EQ(Json::ToFloat(static_cast<double>(max)), max);
    // Just below halfway to the next power of two still rounds down to FLT_MAX.
    EXPECT_EQ(Json::ToFloat(0x1.fffffefffffffp+127), max);
    // This is exactly halfway between `FLT_MAX` and 2^128; the tie rounds to the even 2^128, which
    // overflows to infinity.
    EXPECT_EQ(Json::ToFloat(0x1.ffffffp+127), INFINITY);
    // The value is below the smallest float subnormal, so it rounds to zero.
    EXPECT_EQ(Json::ToFloat(1e-50), 0.0f);
}

TEST(JsonValue, BooleansStringsAndVectors) {
    // "v" lists its members in w, z, y, x order; the read is by name, so v4 still comes out as (1,
    // 2, 3, 4).
    rapidjson::Document dom =
        Parse(R"({"t": true, "one": 1, "s": "a\u0000b", "v": {"w": 4, "z": 3, "y": 2, "x": 1},
        "short": {"x": 1, "y": 2, "z": 3}, "array": [1, 2], "text": {"x": "1", "y": 2}})");
    bool b = false;
    EXPECT_TRUE(Json::Read(dom["t"], b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(Json::Read(dom["one"], b)) << "numbers do not stand for booleans";
    std::string s;
    EXPECT_TRUE(Json::Read(dom["s"], s));
    EXPECT_EQ(s, std::string("a\0b", 3));
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    EXPECT_TRUE(Json::Read(dom["v"], v4));
    EXPECT_EQ(v4, Vec4(1, 2, 3, 4));
    EXPECT_TRUE(Json::Read(dom["short"], v2)) << "members beyond the size are ignored";
    EXPECT_EQ(v2, Vec2(1, 2));
    // "short" has no "w", so the `Vec4` read fails.
    EXPECT_FALSE(Json::Read(dom["short"], v4));
    EXPECT_FALSE(Json::Read(dom["array"], v2)) << "vectors are never arrays";
    // The string "1" in "x" is not a number, so the whole vector read fails.
    EXPECT_FALSE(Json::Read(dom["text"], v2));
    EXPECT_TRUE(Json::Read(dom["short"], v3));
    EXPECT_EQ(v3, Vec3(1, 2, 3));
}

TEST(JsonFields, ReportsMissingAndWrongMembersWithTheirPlace) {
    rapidjson::Document dom = Parse(R"({"count": 1.5, "flag": true})");
    JsonFields fields(dom, "Node 3 (\"Thing\")");
    LogCapture capture;
    int32_t count = 0;
    // 1.5 is a real, so the integer read fails and logs the first expected line.
    EXPECT_FALSE(fields.Read("count", count));
    EXPECT_FALSE(fields.Read("absent", count, JsonFields::Need::Optional));
    EXPECT_FALSE(fields.Read("absent", count));
    bool flag = false;
    EXPECT_TRUE(fields.Read("flag", flag, JsonFields::Need::Optional));
    // `ReadArray` defaults to a required member, so a boolean here returns null and logs.
    EXPECT_EQ(fields.ReadArray("flag"), nullptr);
    EXPECT_EQ(fields.ReadObject("absent", JsonFields::Need::Optional), nullptr);
    fields.Report("element %d is odd", 4);
    ASSERT_EQ(capture.Lines().size(), 4u);
    for (const LogCapture::Line& line : capture.Lines()) {
        EXPECT_EQ(line.level, LogLevel::Error);
    }
    const char* expected[] = {
        "Node 3 (\"Thing\"): \"count\" must be an integer (no fraction or exponent, 32 bits), not a real "
        "number; it is ignored",
        "Node 3 (\"Thing\"): \"absent\" is missing",
        "Node 3 (\"Thing\"): \"flag\" must be an array, not a boolean; it is ignored",
        "Node 3 (\"Thing\"): element 4 is odd",
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(capture.Lines()[i].message, expected[i]);
    }

    // A value that is not an object has no members at all.
    rapidjson::Document array = Parse("[1]");
    JsonFields notAnObject(array, "x");
    EXPECT_FALSE(notAnObject.Has("0"));
}

namespace {

// The context is the `std::string` passed next to this callback in the `JsonFields` constructor.
std::string DescribeThing(const void* context) {
    return *static_cast<const std::string*>(context);
}

} // namespace

// The loader makes an object's description only when a line needs it; every
// kind of report must ask for it then, budget refusals included.
TEST(JsonFields, EveryReportNamesTheObjectWhoseDescriptionIsMadeOnDemand) {
    rapidjson::Document dom = Parse(R"({"count": 1.5})");
    const std::string where = "Node 7 (\"Float Spline\")";
    // Charging 11 bytes against this 10-byte budget is refused with 0 used. The "spline keys"
    // tally starts at 4, so adding 2 gives 6, which exceeds the limit of 5.
    PayloadBudget budget(10);
    budget.Tally("spline keys") = 4;
    struct Case {
        const char* what;
        std::function<void(const JsonFields&)> report;
        std::string expected;
    };
    const Case cases[] = {
        {"a member of the wrong kind",
         [](const JsonFields& fields) {
             int32_t count = 0;
             fields.Read("count", count);
         },
         where + ": \"count\" must be an integer (no fraction or exponent, 32 bits), not a real number; it "
                 "is ignored"},
        {"a fault the caller finds", [](const JsonFields& fields) { fields.Report("key %d is odd", 2); },
         where + ": key 2 is odd"},
        {"a payload over the budget", [](const JsonFields& fields) { fields.ChargePayload(11, "vertices"); },
         where + ": the vertices of 11 bytes would take the document's embedded payloads past their budget "
                 "of 10 bytes (0 used); the node gets no vertices"},
        {"a count over its limit", [](const JsonFields& fields) { fields.ChargeCount(2, "spline keys", 5); },
         where + ": 2 spline keys would take the document past its limit of 5 spline keys (4 so far); they "
                 "are skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh `JsonFields` and capture, so each must produce exactly one line.
        JsonFields fields(dom, &DescribeThing, &where, &budget);
        LogCapture capture;
        c.report(fields);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
        EXPECT_EQ(capture.Lines()[0].message, c.expected);
    }
}
