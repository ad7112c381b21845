// A value slot makes its default node only when something asks for a node.
// Whether it did must never show: a slot that made its node at once and one
// that did not read the same values, send the same messages and give the same
// walks through every change of connection and default.
#include "graph/GraphTestNodes.h"
#include "graph/MessageQueue.h"
#include "graph/SlotName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What an observer can see of a TestNode's value slot.
struct SlotView {
    float value;
    bool onDefault;
    bool complete;
    size_t collected;
    std::vector<MessageType> messages;
    std::vector<Slot*> messageSlots;

    bool operator==(const SlotView&) const = default;
};

struct DefaultCase {
    const char* name;
    std::function<void(TestNode& owner, const std::shared_ptr<StaticValueNode<float>>& constant)> run;
};

SlotView ViewOf(TestNode& owner) {
    SlotView view{owner.value.GetValue(), owner.value.IsOnDefault(), owner.IsComplete(), 0, {}, {}};
    std::vector<std::shared_ptr<Node>> nodes;
    CollectNodes(owner.shared_from_this(), nodes);
    view.collected = nodes.size();
    for (const RecordingNode::Received& received : owner.received) {
        view.messages.push_back(received.type);
        view.messageSlots.push_back(received.slot);
    }
    return view;
}

// slot is the owner's own value slot; messages name it, so compare them as
// "that slot" or not.
void NormaliseSlots(SlotView& view, const TestNode& owner) {
    for (Slot*& slot : view.messageSlots) {
        slot = slot == &owner.value ? nullptr : slot;
    }
}

TEST(DefaultValue, MadeOrNotTheSlotBehavesTheSame) {
    const DefaultCase cases[] = {
        {"read at the default",
         [](TestNode&, auto&) {
         }},
        {"default changed",
         [](TestNode& owner, auto&) {
             owner.value.SetDefault(2.5f);
         }},
        {"default set to what it is",
         [](TestNode& owner, auto&) {
             owner.value.SetDefault(0.0f);
         }},
        {"connected",
         [](TestNode& owner, auto& constant) {
             owner.value.SetDefault(2.5f);
             owner.value.Connect(constant);
         }},
        {"connected, default changed meanwhile, disconnected",
         [](TestNode& owner, auto& constant) {
             owner.value.Connect(constant);
             owner.value.SetDefault(4.0f);
             owner.value.Disconnect(constant);
         }},
        {"connected, all disconnected, default changed",
         [](TestNode& owner, auto& constant) {
             owner.value.Connect(constant);
             owner.value.DisconnectAll(true);
             owner.value.SetDefault(-1.0f);
         }},
        {"null connection at the default",
         [](TestNode& owner, auto&) {
             owner.value.Connect(nullptr);
         }},
        {"disconnect all at the default",
         [](TestNode& owner, auto&) {
             owner.value.DisconnectAll(true);
         }},
        // A disconnection that names any node while the slot is at its
        // default lets go of the default itself: the slot is then empty.
        {"default let go",
         [](TestNode& owner, auto& constant) {
             owner.value.Disconnect(constant);
             owner.Update();
         }},
        {"default let go, then reconnected",
         [](TestNode& owner, auto& constant) {
             owner.value.Disconnect(constant);
             owner.value.DisconnectAll(true);
             owner.value.SetDefault(6.0f);
         }},
        {"constant changes while connected",
         [](TestNode& owner, auto& constant) {
             owner.value.Connect(constant);
             constant->SetValue(7.0f);
         }},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SlotView views[2];
        for (bool madeFirst : {false, true}) {
            auto owner = std::make_shared<TestNode>();
            auto constant = std::make_shared<StaticValueNode<float>>();
            constant->SetValue(9.0f);
            if (madeFirst) {
                owner->value.DefaultNode();
            }
            c.run(*owner, constant);
            owner->Update();
            views[madeFirst] = ViewOf(*owner);
            NormaliseSlots(views[madeFirst], *owner);
        }
        EXPECT_EQ(views[0].value, views[1].value);
        EXPECT_EQ(views[0].onDefault, views[1].onDefault);
        EXPECT_EQ(views[0].complete, views[1].complete);
        EXPECT_EQ(views[0].collected, views[1].collected);
        EXPECT_EQ(views[0].messages, views[1].messages);
        EXPECT_EQ(views[0].messageSlots, views[1].messageSlots);
    }
}

TEST(DefaultValue, ReadingAndWalkingMakeNoNode) {
    auto owner = std::make_shared<PassFloatNode>();
    owner->in.SetDefault(1.5f);
    EXPECT_EQ(*owner->GetValue(), 0.0f);
    owner->Update();
    EXPECT_EQ(owner->out, 1.5f);
    std::vector<std::shared_ptr<Node>> nodes;
    CollectNodes(owner, nodes);
    EXPECT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(owner->IsComplete());
    EXPECT_TRUE(owner->in.IsOnDefault());
    EXPECT_TRUE(owner->in.HasUnmadeDefault());

    // A change of the default reaches the owner, which operates again.
    owner->in.SetDefault(3.0f);
    owner->Update();
    EXPECT_EQ(owner->out, 3.0f);
    EXPECT_EQ(owner->operations, 2);
    EXPECT_TRUE(owner->in.HasUnmadeDefault());

    // Asking for a node makes it, holding the value; the slot sits on it.
    const std::shared_ptr<StaticValueNode<float>>& made = owner->in.DefaultNode();
    EXPECT_FALSE(owner->in.HasUnmadeDefault());
    EXPECT_EQ(*made->GetValue(), 3.0f);
    EXPECT_EQ(owner->in.GetConnectedNode(), made);
    EXPECT_TRUE(made->HasDependant(&owner->in));
    EXPECT_TRUE(owner->in.IsOnDefault());
    // From now on the default lives in the node.
    owner->in.SetDefault(5.0f);
    EXPECT_EQ(*made->GetValue(), 5.0f);
    owner->Update();
    EXPECT_EQ(owner->out, 5.0f);
}

TEST(DefaultValue, ConnectAndDisconnectKeepTheDefaultValue) {
    auto source = std::make_shared<PassFloatNode>();
    source->in.SetDefault(8.0f);
    auto reader = std::make_shared<PassFloatNode>();
    reader->in.SetDefault(2.0f);
    reader->Update();
    EXPECT_EQ(reader->out, 2.0f);

    ASSERT_TRUE(reader->in.Connect(source));
    reader->Update();
    EXPECT_EQ(reader->out, 8.0f);
    EXPECT_FALSE(reader->in.IsOnDefault());
    // The default may change while something else is connected.
    reader->in.SetDefault(3.0f);
    reader->Update();
    EXPECT_EQ(reader->out, 8.0f);

    reader->in.Disconnect(source);
    reader->Update();
    EXPECT_EQ(reader->out, 3.0f);
    EXPECT_TRUE(reader->in.IsOnDefault());
    EXPECT_TRUE(reader->in.HasUnmadeDefault());
    EXPECT_TRUE(source->GetDependants().empty());
}

TEST(SlotName, SlotsOfOneNameShareItsText) {
    const size_t before = SlotName::Count();
    {
        auto a = std::make_shared<TestNode>();
        auto b = std::make_shared<TestNode>();
        EXPECT_EQ(&a->value.GetName(), &b->value.GetName());
        EXPECT_EQ(a->value.GetName(), "value");
        Slot named(a.get(), std::string("a name made at run time, longer than a short string"));
        EXPECT_EQ(named.GetName(), "a name made at run time, longer than a short string");
        EXPECT_EQ(a->FindSlot("a name made at run time, longer than a short string"), &named);
        a->ClearSlots();
    }
    // The last slot of a name takes the name with it.
    EXPECT_EQ(SlotName::Count(), before);
}

// A name is found again by the address of its text, but only with the same
// text: a buffer reused for other text makes another name, and a name asked
// for again after its last slot went is made afresh.
TEST(SlotName, AReusedAddressWithOtherTextIsAnotherName) {
    auto node = std::make_shared<TestNode>();
    char buffer[] = "first name";
    {
        Slot a(node.get(), std::string_view(buffer));
        std::memcpy(buffer, "other name", sizeof(buffer));
        Slot b(node.get(), std::string_view(buffer));
        Slot c(node.get(), std::string_view(buffer));
        EXPECT_EQ(a.GetName(), "first name");
        EXPECT_EQ(b.GetName(), "other name");
        EXPECT_EQ(&b.GetName(), &c.GetName());
        node->ClearSlots();
    }
    Slot again(node.get(), std::string_view(buffer));
    EXPECT_EQ(again.GetName(), "other name");
    node->ClearSlots();
}

} // namespace
