/*
 * Tests how ReadFloatSplineKeys fills a FloatSplineNode's components from a parsed JSON node
 * object, and checks the count of keys it returns. Helpers build key objects as JSON text, parse
 * that text strictly or with NaN and Infinity literals allowed, and read a component's key values
 * back in stored order. The cases cover lookup of components by name, ordering keys by time and
 * keeping their flags, skipping bad keys with error logs, refusing whole components, and the
 * name-to-number table with its closing entry.
 */
#include "nodes/SplineKeyReader.h"
#include "nodes/FloatSplineNode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

namespace C = SplineComponentNumber;

// A parse error fails the current test but does not stop it, so the caller still gets a document
// back and its own checks also report.
rapidjson::Document Parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Accepts NaN and Infinity literals, which strict JSON (and the player) never does.
rapidjson::Document ParseLenient(const std::string& text) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseNanAndInfFlag>(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Time and value are pasted into the text exactly as given, so callers can pass strings like
// "\"1\"", "null" or "NaN" to build malformed keys. With the defaults, the flags give an
// autotangent key that is neither a breakpoint nor linear.
std::string KeyJson(const std::string& time, const std::string& value, bool autotangent = true,
                    bool breakpoint = false, bool linear = false) {
    auto flag = [](bool b) {
        return b ? "true" : "false";
    };
    return "{\"time\": " + time + ", \"value\": " + value + ", \"autotangent\": " + flag(autotangent) +
           ", \"breakpoint\": " + flag(breakpoint) + ", \"linear\": " + flag(linear) + "}";
}

// Reads the component by its number and uses the result without a null check, so the number must
// name an existing component.
std::vector<float> Values(FloatSplineNode& spline, int component) {
    std::vector<float> values;
    for (const SplineKey& key : spline.GetComponent(component)->GetKeys()) {
        values.push_back(key.value);
    }
    return values;
}

} // namespace

// Every component name maps to its number, frequency (2) and intensity (3)
// included, whatever the member order in the object.
TEST(SplineKeyReader, ReadsEveryComponentByName) {
    // "Base" differs from the table's lowercase "base", and table lookup is case-sensitive, so
    // that member is ignored without a log. That gives 6 keys: two in base plus one in each of the
    // four other components.
    rapidjson::Document node = Parse(R"({
        "node": "Float Spline", "id": 3,
        "beat_quantizer": [)" + KeyJson("0", "40") +
                                     R"(],
        "noise": [)" + KeyJson("0", "10") +
                                     R"(],
        "beat_spike_intensity": [)" + KeyJson("0", "30") +
                                     R"(],
        "base": [)" + KeyJson("0", "0") +
                                     "," + KeyJson("1", "1") + R"(],
        "beat_spike_frequency": [)" + KeyJson("0", "20") +
                                     R"(],
        "Base": [)" + KeyJson("0", "99") +
                                     R"(]
    })");
    LogCapture capture;
    FloatSplineNode spline;
    EXPECT_EQ(ReadFloatSplineKeys(node, spline), 6u);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(Values(spline, C::Base), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(Values(spline, C::Noise), (std::vector<float>{10.0f}));
    EXPECT_EQ(Values(spline, C::BeatSpikeFrequency), (std::vector<float>{20.0f}));
    EXPECT_EQ(Values(spline, C::BeatSpikeIntensity), (std::vector<float>{30.0f}));
    EXPECT_EQ(Values(spline, C::BeatQuantizer), (std::vector<float>{40.0f}));
}

TEST(SplineKeyReader, KeysGoInByTimeWithTheirFlags) {
    // The times are given out of order (4, 0, 2.0, 2, 1e0), and "2.0" and "1e0" are ordinary JSON
    // numbers. Sorted by time this becomes 0, 1, 2, 2, 4, so the values read 0, 6, 5, 7, 8, and 5
    // comes before 7 because it appears first in the document.
    rapidjson::Document node = Parse(R"({"base": [)" + KeyJson("4", "8", true, false, true) + "," +
                                     KeyJson("0", "0", false, true, true) + "," + KeyJson("2.0", "5") + "," +
                                     KeyJson("2", "7", false) + "," + KeyJson("1e0", "6") + "]}");
    FloatSplineNode spline;
    EXPECT_EQ(ReadFloatSplineKeys(node, spline), 5u);
    // Equal times keep their document order.
    EXPECT_EQ(Values(spline, C::Base), (std::vector<float>{0.0f, 6.0f, 5.0f, 7.0f, 8.0f}));
    const std::vector<SplineKey>& keys = spline.GetComponent(C::Base)->GetKeys();
    // keys[0] is the time-0 key, which was written with autotangent false, breakpoint true and
    // linear true.
    EXPECT_TRUE(keys[0].linear && keys[0].breakpoint && !keys[0].autotangent);
    EXPECT_FALSE(keys[2].linear || keys[2].breakpoint || !keys[2].autotangent);
    EXPECT_FALSE(keys[3].autotangent);
    EXPECT_TRUE(keys[4].linear);
    // The first segment runs from (0, 0) to (1, 6) and is linear, so halfway, at 0.5, it gives 3.
    EXPECT_EQ(spline.Evaluate(0.5f), 3.0f) << "the first segment is linear";
}

TEST(SplineKeyReader, SkipsBadKeysAndReadsTheRest) {
    struct Case {
        const char* what;
        std::string key;
        const char* logged;
    };
    // Each bad key sits at index 1, between two good keys. The third field is a piece of the error
    // text expected for that case. 1e39 and -3.5e38 are valid doubles but lie outside the float
    // range, so they count as not finite.
    const Case cases[] = {
        {"not an object", "[1, 2]", "not an object"},
        {"time missing", R"({"value": 1, "autotangent": true, "breakpoint": false, "linear": false})",
         "\"time\""},
        {"time is text", KeyJson("\"1\"", "1"), "\"time\" is missing, not a number"},
        {"value is null", KeyJson("1", "null"), "\"value\""},
        {"linear is a number",
         R"({"time": 1, "value": 1, "autotangent": true, "breakpoint": false, "linear": 1})",
         "\"linear\" is missing or not a boolean"},
        {"breakpoint missing", R"({"time": 1, "value": 1, "autotangent": true, "linear": false})",
         "\"breakpoint\""},
        {"time beyond float", KeyJson("1e39", "1"), "not finite"},
        {"value beyond float", KeyJson("1", "-3.5e38"), "not finite"},
    };
    // Each case gets a new document, log capture and spline, so keys and log lines from one case
    // do not carry into the next.
    for (const Case& c : cases) {
        rapidjson::Document node =
            Parse(R"({"noise": [)" + KeyJson("0", "1") + "," + c.key + "," + KeyJson("2", "3") + "]}");
        LogCapture capture;
        FloatSplineNode spline;
        spline.SetName("wobble");
        // 2 counts the good keys at times 0 and 2, which shows that one bad key does not stop the
        // rest of the array being read.
        EXPECT_EQ(ReadFloatSplineKeys(node, spline), 2u) << c.what;
        EXPECT_EQ(Values(spline, C::Noise), (std::vector<float>{1.0f, 3.0f})) << c.what;
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.logged)) << c.what;
        // The error names the spline, the component and the key's zero-based position in its
        // array.
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"wobble\", noise key 1")) << c.what;
    }
}

// With the lenient parser, NaN, Infinity and -Infinity arrive as real doubles. One is in a time,
// one in a time and one in a value, so there are three "not finite" logs and only the time-1,
// value-2 key is kept.
TEST(SplineKeyReader, NaNAndInfinityFromALenientParserAreSkipped) {
    rapidjson::Document node =
        ParseLenient(R"({"base": [)" + KeyJson("NaN", "1") + "," + KeyJson("Infinity", "1") + "," +
                     KeyJson("1", "-Infinity") + "," + KeyJson("1", "2") + "]}");
    LogCapture capture;
    FloatSplineNode spline;
    EXPECT_EQ(ReadFloatSplineKeys(node, spline), 1u);
    EXPECT_EQ(Values(spline, C::Base), (std::vector<float>{2.0f}));
    EXPECT_EQ(capture.Count("not finite"), 3u);
}

// The same spline is reused across three documents; each call's return value counts only the keys
// added by that call.
TEST(SplineKeyReader, SkipsMalformedComponentsAndNodes) {
    LogCapture capture;
    FloatSplineNode spline;
    rapidjson::Document notObject = Parse("[1]");
    EXPECT_EQ(ReadFloatSplineKeys(notObject, spline), 0u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "not a JSON object"));

    rapidjson::Document node =
        Parse(R"({"base": {"time": 1}, "noise": 3, "beat_quantizer": [)" + KeyJson("0", "4") + "]}");
    capture.Clear();
    // 1 is the beat_quantizer key alone. The object given for base and the number given for noise
    // are each logged by name and skipped.
    EXPECT_EQ(ReadFloatSplineKeys(node, spline), 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"base\" is not an array"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"noise\" is not an array"));
    EXPECT_EQ(Values(spline, C::BeatQuantizer), (std::vector<float>{4.0f}));

    // No component members at all: nothing to read, nothing to report.
    rapidjson::Document bare = Parse(R"({"node": "Float Spline", "id": 1})");
    capture.Clear();
    EXPECT_EQ(ReadFloatSplineKeys(bare, spline), 0u);
    EXPECT_TRUE(capture.Lines().empty());
}

// A component with more keys than a component can hold is refused whole,
// before any key is added; the other components are still read.
TEST(SplineKeyReader, RefusesAbsurdKeyCounts) {
    // Built through the DOM rather than as text. The loop runs i up to MaxKeysPerComponent
    // inclusive, which gives exactly one key more than the limit.
    rapidjson::Document node(rapidjson::kObjectType);
    rapidjson::Document::AllocatorType& allocator = node.GetAllocator();
    rapidjson::Value keys(rapidjson::kArrayType);
    for (size_t i = 0; i <= FloatSplineNode::MaxKeysPerComponent; ++i) {
        rapidjson::Value key(rapidjson::kObjectType);
        key.AddMember("time", static_cast<double>(i), allocator);
        key.AddMember("value", 1.0, allocator);
        key.AddMember("autotangent", true, allocator);
        key.AddMember("breakpoint", false, allocator);
        key.AddMember("linear", false, allocator);
        keys.PushBack(key, allocator);
    }
    node.AddMember("base", keys, allocator);
    rapidjson::Value noise(rapidjson::kArrayType);
    rapidjson::Document one = Parse(KeyJson("0", "5"));
    // The Value constructor that takes an allocator deep-copies the parsed key into node's
    // allocator, so the key does not depend on the temporary document one.
    noise.PushBack(rapidjson::Value(one, allocator), allocator);
    node.AddMember("noise", noise, allocator);

    LogCapture capture;
    FloatSplineNode spline;
    spline.SetName("huge");
    // The total of 1 is the single noise key. Base is refused whole rather than cut down to the
    // limit, so it stays empty.
    EXPECT_EQ(ReadFloatSplineKeys(node, spline), 1u);
    EXPECT_TRUE(spline.GetComponent(C::Base)->GetKeys().empty());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"huge\": \"base\" has 65537 keys"));
    EXPECT_EQ(Values(spline, C::Noise), (std::vector<float>{5.0f}));
}

// Checks the table in both directions against SplineComponentNumber, including the table's storage
// order.
TEST(SplineKeyReader, ComponentTableMapsNamesAndNumbers) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {{"base", C::Base},
                          {"noise", C::Noise},
                          {"beat_spike_intensity", C::BeatSpikeIntensity},
                          {"beat_spike_frequency", C::BeatSpikeFrequency},
                          {"beat_quantizer", C::BeatQuantizer}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Stored in this order, intensity before frequency.
        EXPECT_STREQ(splineComponentTable[i].name, cases[i].name);
        EXPECT_STREQ(EnumMapper<char>::GetStringFromEnum(splineComponentTable, cases[i].number),
                     cases[i].name);
        EXPECT_EQ(EnumMapper<char>::GetEnumFromString(splineComponentTable, cases[i].name), cases[i].number);
    }
    // The entry at index Count closes the table with value -1. Any name not in the table,
    // including a differently cased one, maps to -1.
    EXPECT_STREQ(splineComponentTable[C::Count].name, "");
    EXPECT_EQ(splineComponentTable[C::Count].value, -1);
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(splineComponentTable, "Base"), -1);
}
