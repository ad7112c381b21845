#include "graph/GraphTestNodes.h"
#include "graph/NodeRegistry.h"
#include "nodes/FloatToFloatNode.h"
#include "nodes/FloatsToVec3Node.h"
#include "nodes/FloatsToVec4Node.h"
#include "nodes/MaddNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Counts its own evaluations on top of the real operator.
template <typename Base> class Counting : public Base {
public:
    void Operate() override {
        ++operations;
        Base::Operate();
    }
    int operations = 0;
};

// A float source that records every read of its value, to check input order.
class ReadLogNode : public StaticValueNode<float> {
public:
    ReadLogNode(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    const float* GetValue() override {
        log->push_back(name);
        return StaticValueNode<float>::GetValue();
    }

private:
    std::string name;
    std::vector<std::string>* log;
};

std::shared_ptr<StaticValueNode<float>> Constant(float value) {
    auto node = std::make_shared<StaticValueNode<float>>();
    node->SetValue(value);
    return node;
}

template <typename T> std::shared_ptr<T> CreateAs(const char* name) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName(name);
    return nodeClass ? std::dynamic_pointer_cast<T>(nodeClass->Create()) : nullptr;
}

} // namespace

TEST(OperatorNodes, RegisteredWithTheirSlotsAndInitialResults) {
    auto pass = CreateAs<FloatToFloatNode>("Float To Float");
    auto vec3 = CreateAs<FloatsToVec3Node>("Floats To Vec3");
    auto vec4 = CreateAs<FloatsToVec4Node>("Floats To Vec4");
    auto madd = CreateAs<MaddNode>("MAdd");
    ASSERT_TRUE(pass && vec3 && vec4 && madd);

    struct Expected {
        Node* node;
        std::vector<std::string> slots;
    };
    for (const Expected& e :
         {Expected{pass.get(), {"X"}}, Expected{vec3.get(), {"X", "Y", "Z"}},
          Expected{vec4.get(), {"X", "Y", "Z", "W"}}, Expected{madd.get(), {"A", "B", "C"}}}) {
        ASSERT_EQ(e.node->GetInputs().size(), e.slots.size());
        for (size_t i = 0; i < e.slots.size(); ++i) {
            EXPECT_EQ(e.node->GetInputs()[i]->GetName(), e.slots[i]);
            EXPECT_EQ(e.node->FindSlot(e.slots[i]), e.node->GetInputs()[i]);
        }
        EXPECT_FALSE(e.node->IsEvaluated());
    }

    EXPECT_EQ(*pass->GetValue(), 0.0f);
    EXPECT_EQ(*vec3->GetValue(), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(*vec4->GetValue(), Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    // A and B default to 1, C to 0.
    EXPECT_EQ(*madd->GetValue(), 1.0f);
}

TEST(OperatorNodes, ComputeFromConnectedAndDefaultInputs) {
    auto madd = std::make_shared<MaddNode>();
    madd->a.Connect(Constant(3.0f));
    madd->c.DefaultNode()->SetValue(0.5f);
    EXPECT_EQ(*madd->GetValue(), 3.5f);
    madd->b.Connect(Constant(-2.0f));
    EXPECT_EQ(*madd->GetValue(), -5.5f);

    auto vec4 = std::make_shared<FloatsToVec4Node>();
    vec4->w.Connect(Constant(0.25f));
    EXPECT_EQ(*vec4->GetValue(), Vec4(0.0f, 0.0f, 0.0f, 0.25f));

    auto vec3 = std::make_shared<FloatsToVec3Node>();
    vec3->x.Connect(Constant(1.0f));
    vec3->y.DefaultNode()->SetValue(2.0f);
    vec3->z.Connect(Constant(3.0f));
    EXPECT_EQ(*vec3->GetValue(), Vec3(1.0f, 2.0f, 3.0f));

    // A new node on "X" is picked up by the next read; so is a fall back to the default.
    auto pass = std::make_shared<FloatToFloatNode>();
    pass->x.Connect(Constant(4.0f));
    EXPECT_EQ(*pass->GetValue(), 4.0f);
    pass->x.Connect(Constant(-7.0f));
    EXPECT_EQ(*pass->GetValue(), -7.0f);
    pass->x.DefaultNode()->SetValue(9.0f);
    pass->x.DisconnectAll(true);
    EXPECT_EQ(*pass->GetValue(), 9.0f);

    // A bit-for-bit copy: a NaN keeps its payload.
    const float payloadNaN = std::nanf("0x2bcd");
    pass->x.Connect(Constant(payloadNaN));
    EXPECT_EQ(std::memcmp(pass->GetValue(), &payloadNaN, sizeof(float)), 0);
}

// Chained operators: each read evaluates at most once, and one upstream
// change reaches the end of the chain as one ValueChanged and one evaluation.
TEST(OperatorNodes, EvaluateLazilyOncePerChange) {
    auto source = Constant(2.0f);
    auto madd = std::make_shared<Counting<MaddNode>>();
    auto vec3 = std::make_shared<Counting<FloatsToVec3Node>>();
    auto vec4 = std::make_shared<Counting<FloatsToVec4Node>>();
    auto pass = std::make_shared<Counting<FloatToFloatNode>>();
    auto user = std::make_shared<TestNode>();
    madd->a.Connect(source);
    pass->x.Connect(madd);
    vec3->y.Connect(pass);
    vec4->z.Connect(pass);
    user->value.Connect(pass);
    user->received.clear();

    EXPECT_EQ(*vec3->GetValue(), Vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(*vec4->GetValue(), Vec4(0.0f, 0.0f, 2.0f, 0.0f));
    EXPECT_EQ(*vec3->GetValue(), Vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(madd->operations, 1);
    EXPECT_EQ(pass->operations, 1);
    EXPECT_EQ(vec3->operations, 1);
    EXPECT_EQ(vec4->operations, 1);

    source->SetValue(5.0f);
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 1u);
    EXPECT_FALSE(vec3->IsEvaluated());
    EXPECT_FALSE(vec4->IsEvaluated());
    EXPECT_EQ(*vec3->GetValue(), Vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(*vec4->GetValue(), Vec4(0.0f, 0.0f, 5.0f, 0.0f));
    EXPECT_EQ(madd->operations, 2);
    EXPECT_EQ(pass->operations, 2);
    EXPECT_EQ(vec3->operations, 2);
    EXPECT_EQ(vec4->operations, 2);

    // An unchanged value sends nothing and keeps every cache.
    source->SetValue(5.0f);
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 1u);
    EXPECT_TRUE(vec3->IsEvaluated());

    // A reconnection invalidates too, and is passed on as ValueChanged.
    madd->c.Connect(Constant(1.0f));
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 2u);
    EXPECT_EQ(*vec3->GetValue(), Vec3(0.0f, 6.0f, 0.0f));
    EXPECT_EQ(madd->operations, 3);
    EXPECT_EQ(pass->operations, 3);
}

// The invalidation does not depend on having been evaluated: a dependant
// always hears of a change, even before the first read.
TEST(OperatorNodes, PassOnChangesBeforeTheFirstRead) {
    auto source = Constant(1.0f);
    auto pass = std::make_shared<FloatToFloatNode>();
    auto user = std::make_shared<TestNode>();
    pass->x.Connect(source);
    user->value.Connect(pass);
    user->received.clear();
    source->SetValue(2.0f);
    source->SetValue(3.0f);
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 2u);
}

TEST(OperatorNodes, ReadInputsInTheirFixedOrder) {
    std::vector<std::string> log;
    auto input = [&log](const char* name) {
        return std::make_shared<ReadLogNode>(name, &log);
    };

    auto pass = std::make_shared<FloatToFloatNode>();
    pass->x.Connect(input("X"));
    auto vec3 = std::make_shared<FloatsToVec3Node>();
    for (auto [slot, name] : {std::pair{&vec3->x, "X"}, {&vec3->y, "Y"}, {&vec3->z, "Z"}}) {
        slot->Connect(input(name));
    }
    auto vec4 = std::make_shared<FloatsToVec4Node>();
    for (auto [slot, name] : {std::pair{&vec4->x, "X"}, {&vec4->y, "Y"}, {&vec4->z, "Z"}, {&vec4->w, "W"}}) {
        slot->Connect(input(name));
    }
    auto madd = std::make_shared<MaddNode>();
    for (auto [slot, name] : {std::pair{&madd->a, "A"}, {&madd->b, "B"}, {&madd->c, "C"}}) {
        slot->Connect(input(name));
    }

    struct Case {
        std::function<void()> read;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {[&] { pass->GetValue(); }, {"X"}},
        {[&] { vec3->GetValue(); }, {"Z", "Y", "X"}},
        {[&] { vec4->GetValue(); }, {"W", "Z", "Y", "X"}},
        {[&] { madd->GetValue(); }, {"B", "A", "C"}},
    };
    for (const Case& c : cases) {
        log.clear();
        c.read();
        EXPECT_EQ(log, c.order);
    }
}

// The product is rounded before the sum. These inputs tell a fused
// multiply-add apart: (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 exactly, which rounds
// to 1 + 2^-11 in float, so b * a + c is 0 while fma(b, a, c) is 2^-24.
TEST(OperatorNodes, MaddRoundsTheProductBeforeTheSum) {
    const float factor = 1.0f + std::ldexp(1.0f, -12);
    const float offset = -(1.0f + std::ldexp(1.0f, -11));
    ASSERT_EQ(std::fma(factor, factor, offset), std::ldexp(1.0f, -24)) << "the inputs must tell an FMA apart";

    auto madd = std::make_shared<MaddNode>();
    madd->a.Connect(Constant(factor));
    madd->b.Connect(Constant(factor));
    madd->c.Connect(Constant(offset));
    EXPECT_EQ(*madd->GetValue(), 0.0f);
}
