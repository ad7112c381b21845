#include "nodes/FloatSplineNode.h"
#include "graph/GraphTestNodes.h"
#include "graph/NodeRegistry.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace C = SplineComponentNumber;

struct Key {
    float time;
    float value;
    bool autotangent = true;
    bool linear = false;
};

// Adds keys the way the document loader does: AddKey, then the flags on the
// index it returned.
void AddKeys(FloatSplineNode& spline, int component, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        int index = spline.AddKey(component, key.time, key.value);
        ASSERT_GE(index, 0);
        spline.SetAutotangent(component, index, key.autotangent);
        spline.SetBreakpoint(component, index, false);
        spline.SetLinear(component, index, key.linear);
    }
}

std::shared_ptr<FloatSplineNode> MakeSpline() {
    return std::make_shared<FloatSplineNode>();
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The curve the pinned Hermite values below were taken from: six keys with
// uneven spacing and values, auto tangents, so every segment has a different
// span and both tangents differ from 0 in the middle ones.
void AddPinnedCurveKeys(SplineFloatComponent& curve) {
    const float times[] = {-1.0f, 0.3f, 0.7f, 2.9f, 3.1f, 7.0f};
    const float values[] = {0.25f, -3.7f, 11.1f, 0.001f, 5.5f, -2.0f};
    for (size_t i = 0; i < std::size(times); ++i) {
        curve.InsertKey(times[i], values[i]);
    }
}

} // namespace

TEST(FloatSplineNode, SlotsDefaultsAndRegistration) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName("Float Spline");
    ASSERT_NE(nodeClass, nullptr);
    auto spline = std::dynamic_pointer_cast<FloatSplineNode>(nodeClass->Create());
    ASSERT_TRUE(spline);

    struct Expected {
        const char* name;
        float value;
    };
    const Expected inputs[] = {{"Noise enabled", 0.0f},      {"Noise velocity", 20.0f},
                               {"Beat spike enabled", 0.0f}, {"Beat spike length", 0.5f},
                               {"Beat spike easing", 1.0f},  {"Quantizer freq", 0.0f}};
    ASSERT_EQ(spline->GetInputs().size(), std::size(inputs));
    for (size_t i = 0; i < std::size(inputs); ++i) {
        Slot* slot = spline->GetInputs()[i];
        EXPECT_EQ(slot->GetName(), inputs[i].name);
        EXPECT_EQ(spline->FindSlot(inputs[i].name), slot);
        EXPECT_EQ(static_cast<ValueSlot<float>*>(slot)->GetValue(), inputs[i].value) << inputs[i].name;
    }
    // "Time" is traversed but neither an input nor nameable by documents, and
    // reads the spline's own scene time node.
    EXPECT_EQ(spline->FindSlot("Time"), nullptr);
    EXPECT_EQ(spline->GetTraversed().size(), std::size(inputs) + 1);
    EXPECT_EQ(spline->GetTraversed().back(), &spline->time);
    EXPECT_EQ(spline->time.GetNode(), spline->GetSceneTimeNode());

    // No keys and every effect off: 0 at any time.
    for (float t : {-3.0f, 0.0f, 2.5f, 1000.0f}) {
        EXPECT_EQ(spline->Evaluate(t), 0.0f);
    }
    EXPECT_EQ(*spline->GetValue(), 0.0f);
}

TEST(FloatSplineNode, LinearKeysHoldTheEndsOutside) {
    auto spline = MakeSpline();
    AddKeys(*spline, C::Base, {{0.0f, 0.0f, true, true}, {4.0f, 8.0f, true, true}});
    struct Case {
        float time;
        float value;
    };
    for (Case c :
         {Case{2.0f, 4.0f}, {-1.0f, 0.0f}, {10.0f, 8.0f}, {0.0f, 0.0f}, {4.0f, 8.0f}, {1.0f, 2.0f}}) {
        EXPECT_EQ(spline->Evaluate(c.time), c.value) << c.time;
    }
}

TEST(FloatSplineNode, AutotangentsAndHermite) {
    auto spline = MakeSpline();
    AddKeys(*spline, C::Base, {{0.0f, 0.0f}, {2.0f, 1.0f}, {4.0f, 0.0f}});
    for (const SplineKey& key : spline->GetComponent(C::Base)->GetKeys()) {
        EXPECT_EQ(key.inTangent, 0.0f);
        EXPECT_EQ(key.outTangent, 0.0f);
    }
    EXPECT_EQ(spline->Evaluate(1.0f), 0.5f);
    EXPECT_EQ(spline->Evaluate(3.0f), 0.5f);
    EXPECT_EQ(spline->Evaluate(2.0f), 1.0f);

    // A middle key's slope spans its two neighbours; neighbours closer than
    // 0.0001 give the undivided difference.
    SplineFloatComponent curve;
    curve.InsertKey(0.0f, 0.0f);
    curve.InsertKey(1.0f, 1.0f);
    curve.InsertKey(3.0f, 5.0f);
    EXPECT_EQ(curve.GetKeys()[1].inTangent, 5.0f / 3.0f);
    EXPECT_EQ(curve.GetKeys()[1].outTangent, 5.0f / 3.0f);
    EXPECT_EQ(curve.GetKeys()[0].outTangent, 0.0f);
    EXPECT_EQ(curve.GetKeys()[2].inTangent, 0.0f);

    SplineFloatComponent close;
    close.InsertKey(0.0f, 0.0f);
    close.InsertKey(0.0001f, 3.0f);
    close.InsertKey(0.00005f, 1.0f);
    EXPECT_EQ(close.GetKeys()[1].outTangent, 3.0f);
}

// A key whose autotangent flag is cleared keeps the tangent it had: for keys
// added in time order that is 0, because each is last (flat) when added.
TEST(FloatSplineNode, ClearedAutotangentKeepsItsTangent) {
    auto spline = MakeSpline();
    AddKeys(*spline, C::Base, {{0.0f, 0.0f}, {1.0f, 1.0f, false}, {2.0f, 4.0f}});
    const std::vector<SplineKey>& keys = spline->GetComponent(C::Base)->GetKeys();
    EXPECT_EQ(keys[1].inTangent, 0.0f);
    // Setting the flag again recomputes it from the neighbours.
    spline->SetAutotangent(C::Base, 1, true);
    EXPECT_EQ(keys[1].outTangent, 2.0f);
}

// Values a frame shows must not change from build to build: each is pinned
// to its bit pattern. They were taken from the engine once and agree with the
// textbook Hermite basis evaluated in double precision to within 1e-6
// relative; a changed grouping of the terms, or a fused multiply-add, moves
// some of them by an ulp or more.
TEST(FloatSplineNode, HermiteValuesArePinnedBitForBit) {
    SplineFloatComponent curve;
    AddPinnedCurveKeys(curve);
    struct Case {
        float x;
        uint32_t bits;
    };
    const Case cases[] = {
        {-2.0f, 0x3E800000u}, // 0.25: the first key holds before it
        {-1.0f, 0x3E800000u}, // 0.25: on the first key
        {-0.5f, 0xBFE78670u}, // -1.80879021
        {0.0f, 0xC0899148u},  // -4.29898453: overshoots below the key at 0.3
        {0.25f, 0xC07E96F0u}, // -3.97796249
        {0.3f, 0xC06CCCCDu},  // -3.7: on a key
        {0.4f, 0xBF871038u},  // -1.05518246
        {0.5f, 0x407CAB21u},  // 3.94794488: the middle of a short, steep segment
        {0.6f, 0x410D3BD1u},  // 8.82710361
        {0.7f, 0x4131999Au},  // 11.1: on a key
        {1.0f, 0x412F0261u},  // 10.9380808
        {1.8f, 0x40D2AD04u},  // 6.58362007
        {2.5f, 0x3FD6C240u},  // 1.67780304
        {2.9f, 0x3A83126Fu},  // 0.001: on a key
        {3.0f, 0x402D145Eu},  // 2.70436811
        {3.1f, 0x40B00000u},  // 5.5: on a key
        {4.0f, 0x40873D1Cu},  // 4.22620964
        {5.05f, 0x3FC18BB0u}, // 1.51207542
        {6.5f, 0xBFD83328u},  // -1.68906116
        {7.0f, 0xC0000000u},  // -2: on the last key
        {9.0f, 0xC0000000u},  // -2: the last key holds after it
    };
    for (const Case& c : cases) {
        const float expected = FromBits(c.bits);
        const float actual = curve.Evaluate(c.x);
        EXPECT_TRUE(SameBits(actual, expected)) << "x " << c.x << ": " << actual << ", pinned " << expected;
    }
}

// Segments whose value follows by hand from the cubic's coefficients
// v0 + m0 s + (3 dv - 2 m0 - m1) s^2 + (m0 + m1 - 2 dv) s^3, all exact in
// single precision.
TEST(FloatSplineNode, HermiteKnownCases) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        float x;
        float value;
    };
    const Case cases[] = {
        // Flat ends: 3 s^2 - 2 s^3.
        {"flat tangents, a quarter in", {{0.0f, 0.0f}, {1.0f, 1.0f}}, 0.25f, 0.15625f},
        {"flat tangents, midway", {{0.0f, 0.0f}, {1.0f, 1.0f}}, 0.5f, 0.5f},
        {"flat tangents, three quarters in", {{0.0f, 0.0f}, {1.0f, 1.0f}}, 0.75f, 0.84375f},
        // The middle key's slope is (2 - 0) / 2 = 1: 2 s^2 - s^3 before it,
        // 1 + s + s^2 - s^3 after it.
        {"slope 1 arriving", {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}, 0.5f, 0.375f},
        {"slope 1 leaving", {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}, 1.5f, 1.625f},
        // Segments two beats long: the tangents scale with the span, m = 2,
        // so 4 s^2 - 2 s^3 before the middle key.
        {"slope 1 over two beats", {{0.0f, 0.0f}, {2.0f, 2.0f}, {4.0f, 4.0f}}, 1.0f, 0.75f},
        // Straight lines where the key is linear: the midpoint is the mean.
        {"a linear segment's midpoint", {{1.0f, -3.0f, true, true}, {5.0f, 9.0f}}, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        auto spline = MakeSpline();
        AddKeys(*spline, C::Base, c.keys);
        EXPECT_EQ(spline->Evaluate(c.x), c.value) << c.what;
    }
}

// The curve passes through every key exactly and is smooth there: its value
// is continuous and the slope on either side approaches the key's tangent.
TEST(FloatSplineNode, HermitePassesThroughItsKeysSmoothly) {
    SplineFloatComponent curve;
    AddPinnedCurveKeys(curve);
    const std::vector<SplineKey> keys = curve.GetKeys();
    constexpr float h = 1.0f / 16384.0f;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SplineKey& key = keys[i];
        SCOPED_TRACE("key at " + std::to_string(key.time));
        EXPECT_TRUE(SameBits(curve.Evaluate(key.time), key.value));
        const float before =
            curve.Evaluate(std::nextafter(key.time, -std::numeric_limits<float>::infinity()));
        const float after = curve.Evaluate(std::nextafter(key.time, std::numeric_limits<float>::infinity()));
        EXPECT_NEAR(before, key.value, 1e-5f);
        EXPECT_NEAR(after, key.value, 1e-5f);
        // The steps as the floats hold them, so the slopes divide by the
        // distance actually covered.
        if (i > 0) {
            const float x = key.time - h;
            EXPECT_NEAR((key.value - curve.Evaluate(x)) / (key.time - x), key.inTangent, 0.05f);
        }
        if (i + 1 < keys.size()) {
            const float x = key.time + h;
            EXPECT_NEAR((curve.Evaluate(x) - key.value) / (x - key.time), key.outTangent, 0.05f);
        }
    }
}

TEST(FloatSplineNode, KeysAreSortedByTimeAndEqualTimesKeepTheirOrder) {
    auto spline = MakeSpline();
    SplineFloatComponent* curve = spline->GetComponent(C::Base);
    EXPECT_EQ(spline->AddKey(C::Base, 4.0f, 8.0f), 0);
    EXPECT_EQ(spline->AddKey(C::Base, 0.0f, 0.0f), 0);
    EXPECT_EQ(spline->AddKey(C::Base, 2.0f, 5.0f), 1);
    EXPECT_EQ(spline->AddKey(C::Base, 2.0f, 7.0f), 2);
    EXPECT_EQ(spline->AddKey(C::Base, 2.0f, 6.0f), 3);
    std::vector<float> values;
    for (const SplineKey& key : curve->GetKeys()) {
        values.push_back(key.value);
    }
    EXPECT_EQ(values, (std::vector<float>{0.0f, 5.0f, 7.0f, 6.0f, 8.0f}));
    for (int i = 0; i < 5; ++i) {
        spline->SetLinear(C::Base, i, true);
    }
    // The zero-length intervals between equal times are never used.
    EXPECT_EQ(spline->Evaluate(1.0f), 2.5f);
    EXPECT_EQ(spline->Evaluate(2.0f), 6.0f);
    EXPECT_EQ(spline->Evaluate(3.0f), 7.0f);
    EXPECT_EQ(spline->Evaluate(2.0f), 6.0f);

    // A new key takes the linear flag of the key before it.
    EXPECT_EQ(spline->AddKey(C::Base, 5.0f, 0.0f), 5);
    EXPECT_TRUE(curve->GetKeys()[5].linear);
    EXPECT_EQ(spline->AddKey(C::Base, -1.0f, 0.0f), 0);
    EXPECT_FALSE(curve->GetKeys()[0].linear);
}

// The search starts at the last interval found and walks forward, then back;
// wherever it starts, it must land on the interval that holds x.
TEST(FloatSplineNode, CursorSearchFindsTheIntervalFromAnyStart) {
    SplineFloatComponent curve;
    for (int i = 0; i < 5; ++i) {
        curve.InsertKey(static_cast<float>(i), static_cast<float>(i * i));
        curve.SetLinear(i, true);
    }
    // The same keys, searched from scratch each time.
    auto fresh = [&curve](float x) {
        SplineFloatComponent copy;
        for (const SplineKey& key : curve.GetKeys()) {
            copy.SetLinear(copy.InsertKey(key.time, key.value), true);
        }
        return copy.Evaluate(x);
    };

    struct Case {
        float x;
        int cursor;
        float value;
    };
    const Case cases[] = {{2.5f, 2, 6.5f},    {-1.0f, -1, 0.0f}, {10.0f, 4, 16.0f}, {1.0f, 1, 1.0f},
                          {3.99f, 3, 15.93f}, {0.5f, 0, 0.5f},   {4.0f, 4, 16.0f},  {0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(curve.Evaluate(c.x), c.value) << c.x;
        EXPECT_EQ(curve.GetCursor(), c.cursor) << c.x;
    }
    // Sweeps forward and backward agree with a search from scratch.
    for (float x = -0.5f; x < 5.0f; x += 0.125f) {
        EXPECT_TRUE(SameBits(curve.Evaluate(x), fresh(x))) << x;
    }
    for (float x = 5.0f; x > -0.5f; x -= 0.125f) {
        EXPECT_TRUE(SameBits(curve.Evaluate(x), fresh(x))) << x;
    }
}

TEST(FloatSplineNode, BeatSpikes) {
    auto spline = MakeSpline();
    spline->beatSpikeEnabled.DefaultNode()->SetValue(1.0f);
    AddKeys(*spline, C::BeatSpikeFrequency, {{0.0f, 1.0f}});
    AddKeys(*spline, C::BeatSpikeIntensity, {{0.0f, 2.0f}});
    struct Case {
        float time;
        float spike;
    };
    for (Case c : {Case{3.0f, 2.0f}, {3.25f, 1.0f}, {3.6f, 0.0f}, {3.5f, 0.0f}, {-0.75f, 1.0f}}) {
        EXPECT_EQ(spline->Evaluate(c.time), c.spike) << c.time;
    }
    // On top of the base curve; with easing 2 the fall is quadratic.
    AddKeys(*spline, C::Base, {{0.0f, 10.0f}});
    spline->beatSpikeEasing.DefaultNode()->SetValue(2.0f);
    EXPECT_EQ(spline->Evaluate(3.25f), 10.5f);

    // Each switch turns the spike off: the flag below 0.5, a period or a
    // length below 0.0001.
    spline->beatSpikeEnabled.DefaultNode()->SetValue(0.49f);
    EXPECT_EQ(spline->Evaluate(3.0f), 10.0f);
    spline->beatSpikeEnabled.DefaultNode()->SetValue(0.5f);
    EXPECT_EQ(spline->Evaluate(3.0f), 12.0f);
    spline->beatSpikeLength.DefaultNode()->SetValue(0.00009f);
    EXPECT_EQ(spline->Evaluate(3.0f), 10.0f);
    spline->beatSpikeLength.DefaultNode()->SetValue(0.5f);
    AddKeys(*spline, C::BeatSpikeFrequency, {{1.0f, 0.00009f, true, true}});
    EXPECT_EQ(spline->Evaluate(3.0f), 10.0f);
}

TEST(FloatSplineNode, NoiseIsDeterministicAndSwitchedAtOneHalf) {
    auto spline = MakeSpline();
    AddKeys(*spline, C::Noise, {{0.0f, 1.0f}, {10.0f, 3.0f, true, true}});
    spline->noiseEnabled.DefaultNode()->SetValue(0.49f);
    EXPECT_EQ(spline->Evaluate(1.3f), 0.0f);
    spline->noiseEnabled.DefaultNode()->SetValue(0.5f);

    auto expectedNoise = [&](float x) {
        float amplitude = spline->GetComponent(C::Noise)->Evaluate(x);
        float w = x * 20.0f;
        return (amplitude * 0.33f) * (std::sin(0.67f * w) + std::cos(2.43f * w) + std::cos(3.81f * w + 0.5f));
    };
    // At time 0 the three terms are sin 0 + cos 0 + cos 0.5.
    EXPECT_EQ(spline->Evaluate(0.0f), 0.33f * (1.0f + std::cos(0.5f)));
    std::vector<float> first;
    for (float x = 0.0f; x < 4.0f; x += 0.37f) {
        first.push_back(spline->Evaluate(x));
        EXPECT_TRUE(SameBits(first.back(), expectedNoise(x))) << x;
    }
    // The same times read again, each after a read far away, give the same bits.
    size_t i = 0;
    for (float x = 0.0f; x < 4.0f; x += 0.37f) {
        spline->Evaluate(100.0f - x);
        EXPECT_TRUE(SameBits(spline->Evaluate(x), first[i++])) << x;
    }
    EXPECT_NE(first[1], first[2]);
}

TEST(FloatSplineNode, QuantizerHoldsEachStep) {
    auto spline = MakeSpline();
    AddKeys(*spline, C::BeatQuantizer, {{0.0f, 0.0f, true, true}, {1.0f, 1.0f, true, true}});
    EXPECT_EQ(spline->Evaluate(0.7f), 0.0f) << "off while the frequency is 0";
    spline->quantizerFreq.DefaultNode()->SetValue(0.5f);
    struct Case {
        float time;
        float value;
    };
    for (Case c : {Case{0.7f, 0.5f}, {0.49f, 0.0f}, {0.5f, 0.5f}, {1.2f, 1.0f}, {-0.2f, 0.0f}}) {
        EXPECT_EQ(spline->Evaluate(c.time), c.value) << c.time;
    }
    spline->quantizerFreq.DefaultNode()->SetValue(0.00009f);
    EXPECT_EQ(spline->Evaluate(0.7f), 0.0f);
}

// The node evaluates on its scene time, once per change, and tells its
// dependants once until it is read again.
TEST(FloatSplineNode, EvaluatesLazilyOnSceneTime) {
    class Counting : public FloatSplineNode {
    public:
        void Operate() override {
            ++operations;
            FloatSplineNode::Operate();
        }
        int operations = 0;
    };
    auto spline = std::make_shared<Counting>();
    auto user = std::make_shared<TestNode>();
    user->value.Connect(spline);
    AddKeys(*spline, C::Base, {{0.0f, 0.0f, true, true}, {4.0f, 8.0f, true, true}});
    user->received.clear();

    EXPECT_EQ(*spline->GetValue(), 0.0f);
    EXPECT_EQ(*spline->GetValue(), 0.0f);
    EXPECT_EQ(spline->operations, 1);

    spline->GetSceneTimeNode()->SetValue(2.0f);
    spline->GetSceneTimeNode()->SetValue(3.0f);
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 1u) << "only the change that invalidated is passed on";
    EXPECT_EQ(*spline->GetValue(), 6.0f);
    EXPECT_EQ(spline->operations, 2);

    // A key edit invalidates; an index out of range changes nothing.
    spline->SetLinear(C::Base, 7, false);
    spline->SetAutotangent(C::Base, -1, false);
    EXPECT_TRUE(spline->IsEvaluated());
    spline->AddKey(C::Base, 3.0f, 0.0f);
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 2u);
    EXPECT_EQ(*spline->GetValue(), 0.0f);
    EXPECT_EQ(spline->operations, 3);

    // A new connection alone does not refresh the cached result; the next
    // value change of an input does.
    AddKeys(*spline, C::BeatQuantizer, {{0.0f, 100.0f}});
    EXPECT_EQ(*spline->GetValue(), 0.0f);
    auto freq = std::make_shared<StaticValueNode<float>>();
    freq->SetValue(0.5f);
    spline->quantizerFreq.Connect(freq);
    EXPECT_TRUE(spline->IsEvaluated());
    EXPECT_EQ(*spline->GetValue(), 0.0f);
    freq->SetValue(0.25f);
    EXPECT_FALSE(spline->IsEvaluated());
    EXPECT_EQ(*spline->GetValue(), 100.0f);
}

TEST(FloatSplineNode, RefusesBadKeysWithALogLine) {
    LogCapture capture;
    auto spline = MakeSpline();
    spline->SetName("wobble");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int component;
        float time;
        float value;
        const char* logged;
    };
    const Case cases[] = {{5, 0.0f, 1.0f, "unknown component 5"},
                          {-1, 0.0f, 1.0f, "unknown component -1"},
                          {C::Base, nan, 1.0f, "not finite"},
                          {C::Base, inf, 1.0f, "not finite"},
                          {C::Base, 0.0f, -inf, "not finite"}};
    for (const Case& c : cases) {
        capture.Clear();
        EXPECT_EQ(spline->AddKey(c.component, c.time, c.value), -1);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.logged)) << c.logged;
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "wobble"));
    }
    for (int component = 0; component < C::Count; ++component) {
        EXPECT_TRUE(spline->GetComponent(component)->GetKeys().empty());
    }
    capture.Clear();
    spline->SetLinear(9, 0, true);
    spline->SetAutotangent(9, 0, true);
    spline->SetBreakpoint(-2, 0, true);
    EXPECT_EQ(capture.Count("unknown component"), 3u);
    EXPECT_EQ(spline->GetComponent(9), nullptr);

    // A full component refuses more keys.
    for (size_t i = 0; i < FloatSplineNode::MaxKeysPerComponent; ++i) {
        spline->GetComponent(C::Noise)->InsertKey(static_cast<float>(i), 0.0f);
    }
    capture.Clear();
    EXPECT_EQ(spline->AddKey(C::Noise, 1.0f, 0.0f), -1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "already has 65536 keys"));
}
