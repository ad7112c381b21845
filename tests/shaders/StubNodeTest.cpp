/*
 * Checks StubNode, which holds its text in a source slot and analyses it again whenever that text
 * changes, rebuilding its parameter slots from the new metadata. The tests follow the slot class
 * chosen per parameter type, the connections each slot accepts, which slots survive a new text,
 * the message types sent to dependants, and the dropping of queued messages aimed at removed
 * slots. The ShaderLibrary tests check that one StubNode is kept per key. StubUser plays the
 * consumer and records every message type it receives.
 */
#include "shaders/StubNode.h"

#include "graph/NodeRegistry.h"
#include "graph/TypedSlot.h"
#include "shaders/BufferNode.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/ValueStubSlot.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace {

// A node that uses a stub, as a pass does, and records what reaches it.
class StubUser : public Node {
public:
    // Records message types in arrival order. Tests clear received after setup so that connection
    // messages are not counted.
    void HandleMessage(const NodeMessage& message) override { received.push_back(message.type); }
    size_t Count(MessageType type) const {
        size_t n = 0;
        for (MessageType t : received) {
            n += t == type ? 1 : 0;
        }
        return n;
    }

    // Connecting this slot makes the user a dependant of the stub, so the stub's messages reach
    // HandleMessage.
    TypedSlot<StubNode> stub{this, "stub"};
    std::vector<MessageType> received;
};

// Setting the default text node's value is the same path as an edit, so the text is analysed
// before MakeStub returns.
std::shared_ptr<StubNode> MakeStub(const std::string& text) {
    auto stub = std::make_shared<StubNode>();
    stub->GetSourceSlot().DefaultNode()->SetValue(text);
    return stub;
}

std::vector<std::string> InputNames(const Node& node) {
    std::vector<std::string> names;
    for (const Slot* slot : node.GetInputs()) {
        names.push_back(slot->GetName());
    }
    return names;
}

} // namespace

// The registry finds the same class by name and by node type. A fresh stub has no metadata and no
// inputs.
TEST(StubNode, RegisteredAsStub) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName("Stub");
    ASSERT_NE(nodeClass, nullptr);
    std::shared_ptr<Node> node = nodeClass->Create();
    auto* stub = dynamic_cast<StubNode*>(node.get());
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->GetMetadata(), nullptr);
    EXPECT_TRUE(stub->GetInputs().empty());
    // Before any analysis the text slot can be found by name, but is no input.
    EXPECT_EQ(stub->FindSlot("Source"), &stub->GetSourceSlot());
    EXPECT_EQ(&NodeRegistry::Instance().FindByType(*node), nodeClass);
}

TEST(StubNode, ParameterSlotClassesFollowTheirTypes) {
    LogCapture capture;
    // Ten parameters: the five value types get ValueStubSlot, sampler and image share
    // ValueSlot<TexturePtr>, and buffer gets TypedSlot<BufferNode>. void and the unknown int stay
    // in params but get no slot.
    auto stub = MakeStub(":name \"p\"\n:param float f\n:param vec2 a\n:param vec3 b\n:param vec4 c\n"
                         ":param mat4 m\n:param sampler2DShadow s\n:param image2D i\n:param buffer k\n"
                         ":param void v\n:param int n\n");
    ASSERT_NE(stub->GetMetadata(), nullptr);
    const std::vector<const std::type_info*> expected = {&typeid(ValueStubSlot<float>),
                                                         &typeid(ValueStubSlot<Vec2>),
                                                         &typeid(ValueStubSlot<Vec3>),
                                                         &typeid(ValueStubSlot<Vec4>),
                                                         &typeid(ValueStubSlot<Matrix>),
                                                         &typeid(ValueSlot<TexturePtr>),
                                                         &typeid(ValueSlot<TexturePtr>),
                                                         &typeid(TypedSlot<BufferNode>),
                                                         nullptr,
                                                         nullptr};
    const std::vector<StubParameter>& params = stub->GetMetadata()->params;
    ASSERT_EQ(params.size(), expected.size());
    for (size_t i = 0; i < params.size(); ++i) {
        Slot* slot = stub->GetParamSlot(params[i]);
        if (!expected[i]) {
            EXPECT_EQ(slot, nullptr) << params[i].name;
            continue;
        }
        ASSERT_NE(slot, nullptr) << params[i].name;
        EXPECT_EQ(typeid(*slot), *expected[i]) << params[i].name;
        EXPECT_EQ(slot->GetName(), params[i].name);
        EXPECT_EQ(stub->FindSlot(params[i].name), slot);
        EXPECT_EQ(stub->GetParamSlot(params[i].name), slot);
    }
    // Inputs are the parameter slots in declaration order; "Source" is in no list any more.
    EXPECT_EQ(InputNames(*stub), (std::vector<std::string>{"f", "a", "b", "c", "m", "s", "i", "k"}));
    EXPECT_EQ(stub->GetTraversed().size(), 8u);
    EXPECT_EQ(stub->FindSlot("Source"), nullptr);
    EXPECT_EQ(stub->GetParamSlots().size(), 10u);

    // An unconnected mat4 parameter reads the identity.
    auto* matrixSlot = dynamic_cast<ValueSlot<Matrix>*>(stub->GetParamSlot("m"));
    ASSERT_NE(matrixSlot, nullptr);
    const Matrix identity;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrixSlot->GetValue().m[i], identity.m[i]);
    }
}

TEST(StubNode, ValueParameterAcceptsStubsAndItsOwnValueType) {
    auto stub = MakeStub(":name \"p\"\n:param float f\n:param sampler2D t\n:param buffer b\n");
    auto other = MakeStub(":name \"other\"\n:returns float\nSHADER { return 1.0; }\n");
    Slot* floatSlot = stub->GetParamSlot("f");
    ASSERT_NE(floatSlot, nullptr);
    // A float slot refuses a Vec3 value node and stays on its default. It accepts a float value
    // node, and also a stub, which then becomes its node.
    EXPECT_FALSE(floatSlot->Connect(std::make_shared<StaticValueNode<Vec3>>()));
    EXPECT_TRUE(floatSlot->IsOnDefault());
    EXPECT_TRUE(floatSlot->Connect(std::make_shared<StaticValueNode<float>>()));
    EXPECT_TRUE(floatSlot->Connect(other));
    EXPECT_EQ(floatSlot->GetNode(), other);

    // Texture and buffer parameters take no stubs.
    EXPECT_FALSE(stub->GetParamSlot("t")->Connect(other));
    EXPECT_FALSE(stub->GetParamSlot("b")->Connect(other));
    EXPECT_TRUE(stub->GetParamSlot("b")->Connect(std::make_shared<BufferNode>()));
}

// A slot survives a new text when a parameter with the same name gets the same slot class, and it
// keeps its connection.
TEST(StubNode, SlotsSurviveReanalysisWhenNameAndClassStay) {
    auto stub = MakeStub(":name \"p\"\n:param float speed\n:param float gain\n:param sampler2D image\n");
    Slot* speed = stub->GetParamSlot("speed");
    Slot* gain = stub->GetParamSlot("gain");
    Slot* image = stub->GetParamSlot("image");
    auto speedValue = std::make_shared<StaticValueNode<float>>();
    auto gainValue = std::make_shared<StaticValueNode<float>>();
    ASSERT_TRUE(speed->Connect(speedValue));
    ASSERT_TRUE(gain->Connect(gainValue));

    // Reordered, "gain" retyped, "image" now an image2D (same slot class), "extra" new.
    stub->GetSourceSlot().DefaultNode()->SetValue(
        ":name \"p\"\n:param image2D image\n:param vec3 gain\n:param float extra\n:param float speed\n");
    // Inputs follow the new order. speed keeps its slot and connection; image keeps its slot
    // because sampler2D and image2D share a class; gain is rebuilt as a Vec3 slot on its default;
    // extra is new.
    EXPECT_EQ(InputNames(*stub), (std::vector<std::string>{"image", "gain", "extra", "speed"}));
    EXPECT_EQ(stub->GetParamSlot("speed"), speed);
    EXPECT_EQ(speed->GetNode(), speedValue);
    EXPECT_EQ(stub->GetParamSlot("image"), image);
    Slot* newGain = stub->GetParamSlot("gain");
    EXPECT_EQ(typeid(*newGain), typeid(ValueStubSlot<Vec3>));
    EXPECT_TRUE(newGain->IsOnDefault());
    // The destroyed float slot no longer holds the value node.
    EXPECT_TRUE(gainValue->GetDependants().empty());
    EXPECT_EQ(speedValue->GetDependants().size(), 1u);
}

// While a buffer parameter is unconnected the node is incomplete, yet a new text is still
// analysed.
TEST(StubNode, AnUnconnectedBufferDoesNotFreezeTheText) {
    auto stub = MakeStub(":name \"p\"\n:param buffer items\n:param float f\n");
    // Any connection change marks the node incomplete while "items" is empty.
    ASSERT_TRUE(stub->GetParamSlot("f")->Connect(std::make_shared<StaticValueNode<float>>()));
    ASSERT_FALSE(stub->IsComplete());
    stub->GetSourceSlot().DefaultNode()->SetValue(":name \"p2\"\n:param float f\n");
    ASSERT_NE(stub->GetMetadata(), nullptr);
    EXPECT_EQ(stub->GetMetadata()->name, "p2");
    EXPECT_EQ(InputNames(*stub), (std::vector<std::string>{"f"}));
}

// SetSource analyses immediately and creates the parameter slots.
TEST(StubNode, SetSourceAnalysesAtOnce) {
    auto stub = std::make_shared<StubNode>();
    stub->SetSource(":name \"doc stub\"\n:param vec4 tint\n");
    ASSERT_NE(stub->GetMetadata(), nullptr);
    EXPECT_NE(stub->FindSlot("tint"), nullptr);
    // Also before the node is owned by a shared handle, when no message is delivered.
    StubNode unowned;
    unowned.SetSource(":name \"x\"\n:param float a\n");
    EXPECT_NE(unowned.FindSlot("a"), nullptr);
}

// A text without a name logs an Error and changes nothing: the same metadata object and the same
// slots remain.
TEST(StubNode, ATextWithoutNameKeepsThePreviousState) {
    auto stub = MakeStub(":name \"p\"\n:param float speed\n");
    const StubMetadata* before = stub->GetMetadata();
    Slot* speed = stub->GetParamSlot("speed");
    LogCapture capture;
    stub->GetSourceSlot().DefaultNode()->SetValue(":param vec3 other\n");
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Shader stub has no name."));
    EXPECT_EQ(stub->GetMetadata(), before);
    EXPECT_EQ(stub->GetParamSlot("speed"), speed);
    EXPECT_EQ(InputNames(*stub), (std::vector<std::string>{"speed"}));
}

// Dependants learn what kind of change happened through the message type.
TEST(StubNode, MessagesToDependants) {
    auto stub = MakeStub(":name \"p\"\n:param float value\n:param vec3 color\n");
    auto user = std::make_shared<StubUser>();
    ASSERT_TRUE(user->stub.Connect(stub));
    auto colorStub = MakeStub(":name \"c\"\n:returns vec3\n:param float k\nSHADER { return vec3(k); }\n");
    ASSERT_TRUE(stub->GetParamSlot("color")->Connect(colorStub));
    user->received.clear();

    // A plain value only changes a uniform.
    auto* valueSlot = dynamic_cast<ValueSlot<float>*>(stub->GetParamSlot("value"));
    // Changing a plain value default sends only OutputChanged to the user.
    valueSlot->DefaultNode()->SetValue(2.0f);
    EXPECT_EQ(user->Count(MessageType::OutputChanged), 1u);
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 0u);

    // A change in a stub upstream changes the generated code.
    user->received.clear();
    // A new text in a stub connected as a parameter reaches the user through this stub as a
    // ValueChanged.
    colorStub->GetSourceSlot().DefaultNode()->SetValue(
        ":name \"c\"\n:returns vec3\nSHADER { return vec3(1.0); }\n");
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 1u);

    // A new text, and a new connection, are announced as value changes.
    user->received.clear();
    stub->GetSourceSlot().DefaultNode()->SetValue(":name \"p2\"\n");
    EXPECT_EQ(stub->GetMetadata()->name, "p2");
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 1u);
    user->received.clear();
    auto text = std::make_shared<StaticValueNode<std::string>>();
    text->SetValue(":name \"p3\"\n");
    // Connecting a different text node also triggers analysis, just like editing the default.
    ASSERT_TRUE(stub->GetSourceSlot().Connect(text));
    EXPECT_EQ(stub->GetMetadata()->name, "p3");
    EXPECT_EQ(user->Count(MessageType::ValueChanged), 1u);
}

namespace {

// Runs an action from inside message delivery, where posted messages wait in
// the queue instead of being delivered at once.
class InsideDelivery : public Node {
public:
    // The action runs on InfoChanged after it is moved out of the member.
    void HandleMessage(const NodeMessage& message) override {
        if (message.type == MessageType::InfoChanged && action) {
            std::function<void()> run = std::move(action);
            run();
        }
    }
    std::function<void()> action;
};

} // namespace

// A new text that drops a parameter destroys its slot while a value change
// naming that slot may still wait; the stub must never be handed that slot.
TEST(StubNode, ReanalysisTakesWaitingMessagesOfRemovedSlots) {
    auto stub = MakeStub(":name \"p\"\n:param float dropped\n:param float kept\n");
    auto user = std::make_shared<StubUser>();
    ASSERT_TRUE(user->stub.Connect(stub));
    auto droppedValue = std::make_shared<StaticValueNode<float>>();
    auto keptValue = std::make_shared<StaticValueNode<float>>();
    ASSERT_TRUE(stub->GetParamSlot("dropped")->Connect(droppedValue));
    ASSERT_TRUE(stub->GetParamSlot("kept")->Connect(keptValue));
    user->received.clear();

    auto trigger = std::make_shared<InsideDelivery>();
    trigger->action = [&] {
        // Queued in this order: the new text, then a change on each parameter.
        stub->GetSourceSlot().DefaultNode()->SetValue(":name \"p\"\n:param float kept\n");
        droppedValue->SetValue(2.0f);
        keptValue->SetValue(3.0f);
    };
    // Renaming delivers InfoChanged to the trigger, so the action runs inside delivery and its
    // three changes wait in the queue.
    trigger->SetName("go");

    // Once the queue drains, the dropped parameter's slot is gone and has let go of its value
    // node, while kept is still connected.
    EXPECT_EQ(stub->GetParamSlot("dropped"), nullptr);
    EXPECT_TRUE(droppedValue->GetDependants().empty());
    EXPECT_EQ(stub->GetParamSlot("kept")->GetConnectedNode(), keptValue);
    // The new text, then the kept parameter's uniform change; nothing comes
    // of the removed one.
    EXPECT_EQ(user->received,
              (std::vector<MessageType>{MessageType::ValueChanged, MessageType::OutputChanged}));
}

// The source slot's default text node takes the stub's name.
TEST(StubNode, RenamingRenamesTheTextNode) {
    auto stub = MakeStub(":name \"p\"\n");
    stub->SetName("Fancy stub");
    EXPECT_EQ(stub->GetSourceSlot().DefaultNode()->GetName(), "Fancy stub");
}

// CopyFrom copies the text, and the copy's node name comes from the metadata name "model".
TEST(StubNode, CopyFromTakesTextAndName) {
    auto model = MakeStub(":name \"model\"\n:param float a\n:param vec4 b\n");
    auto copy = std::make_shared<StubNode>();
    copy->CopyFrom(model);
    ASSERT_NE(copy->GetMetadata(), nullptr);
    EXPECT_EQ(copy->GetMetadata()->name, "model");
    EXPECT_EQ(copy->GetName(), "model");
    EXPECT_EQ(InputNames(*copy), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(copy->GetSource(), model->GetSource());
}

// ShaderLibrary::Set creates a stub for a new key, or sets the text of the existing one.
TEST(ShaderLibrary, SetGetAndKeys) {
    ShaderLibrary library;
    LogCapture capture;
    library.Set("material/solid/solidPass-vertex", ":name \"solid\"\n:param float a\n");
    std::shared_ptr<StubNode> stub = library.Get("material/solid/solidPass-vertex");
    ASSERT_NE(stub->GetMetadata(), nullptr);
    EXPECT_EQ(stub->GetMetadata()->name, "solid");

    // The same text again does not analyse again; a new text does, in the same node.
    const StubMetadata* first = stub->GetMetadata();
    // The same text again leaves the same metadata object in place, so nothing is analysed.
    library.Set("material/solid/solidPass-vertex", ":name \"solid\"\n:param float a\n");
    EXPECT_EQ(stub->GetMetadata(), first);
    library.Set("material/solid/solidPass-vertex", ":name \"solid2\"\n");
    EXPECT_EQ(library.Get("material/solid/solidPass-vertex"), stub);
    EXPECT_EQ(stub->GetMetadata()->name, "solid2");

    // Setting and finding stubs logs nothing; only failed lookups below log.
    EXPECT_TRUE(capture.Lines().empty());

    // Keys are exact; a missing one is a null handle and one Error naming it.
    EXPECT_EQ(library.Get("material/solid/SolidPass-vertex"), nullptr);
    EXPECT_EQ(library.Get("material/solid/solidPass-vertex.shader"), nullptr);
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "No shader stub \"material/solid/SolidPass-vertex\""));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"material/solid/solidPass-vertex.shader\""));
}

// Destroying the library disconnects every user: the slot becomes null and the user receives one
// ConnectionChanged.
TEST(ShaderLibrary, DestructionDisconnectsUsers) {
    auto user = std::make_shared<StubUser>();
    {
        ShaderLibrary library;
        library.Set("uber", ":name \"uber\"\nSHADER {}\n");
        ASSERT_TRUE(user->stub.Connect(library.Get("uber")));
        user->received.clear();
    }
    EXPECT_EQ(user->stub.GetNode(), nullptr);
    EXPECT_EQ(user->Count(MessageType::ConnectionChanged), 1u);
}

// Two parameters with one name give two slots, and lookup by name finds the later one.
TEST(StubNode, TwoParametersOfOneName) {
    auto stub = MakeStub(":name \"p\"\n:param float a\n:param vec3 a\n");
    EXPECT_EQ(stub->GetInputs().size(), 2u);
    EXPECT_EQ(typeid(*stub->GetParamSlot("a")), typeid(ValueStubSlot<Vec3>));
    Slot* later = stub->GetParamSlot("a");
    // Only the slot found by name survives a new text.
    stub->GetSourceSlot().DefaultNode()->SetValue(":name \"p\"\n:param vec3 a\n:param float a\n");
    EXPECT_EQ(stub->GetInputs()[0], later);
    EXPECT_EQ(typeid(*stub->GetParamSlot("a")), typeid(ValueStubSlot<float>));
}
