// Nodes with many users and slots with many connections: the lists keep their
// order and their answers whatever their length, and a change sent to many
// dependants reaches exactly those listed when it was sent.

#include "graph/DependantList.h"
#include "graph/GraphTestNodes.h"
#include "graph/MessageQueue.h"
#include "graph/Reachability.h"
#include "graph/SlotNameTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<Slot*> Listed(const DependantList& list) {
    std::span<Slot* const> entries = list.Entries();
    return std::vector<Slot*>(entries.begin(), entries.end());
}

// Far past the length from which lists keep an index.
constexpr size_t Wide = 200;

std::vector<std::shared_ptr<TestNode>> MakeNodes(size_t count) {
    std::vector<std::shared_ptr<TestNode>> nodes;
    for (size_t i = 0; i < count; ++i) {
        nodes.push_back(std::make_shared<TestNode>());
    }
    return nodes;
}

// A float producer whose handler runs an action once, on its first ValueChanged.
class ActingNode : public PassFloatNode {
public:
    void HandleMessage(const NodeMessage& message) override {
        PassFloatNode::HandleMessage(message);
        if (message.type == MessageType::ValueChanged) {
            ++valueChanges;
            if (action) {
                auto run = std::move(action);
                action = nullptr;
                run();
            }
        }
    }

    std::function<void()> action;
    int valueChanges = 0;
};

} // namespace

TEST(DependantList, KeepsOrderThroughRemovalsAtAnyLength) {
    std::vector<std::shared_ptr<TestNode>> owners = MakeNodes(Wide);
    DependantList list;
    std::vector<Slot*> expected;
    for (const auto& owner : owners) {
        list.Add(&owner->single);
        expected.push_back(&owner->single);
        ASSERT_EQ(Listed(list), expected);
    }
    // Front, back, middle, and a run long enough to force compactions.
    std::vector<size_t> removals = {0, Wide - 1, Wide / 2};
    for (size_t i = 10; i < 150; i += 2) {
        removals.push_back(i);
    }
    for (size_t index : removals) {
        Slot* slot = &owners[index]->single;
        list.Remove(slot);
        expected.erase(std::remove(expected.begin(), expected.end(), slot), expected.end());
        ASSERT_FALSE(list.Contains(slot));
        ASSERT_EQ(list.Size(), expected.size());
        ASSERT_EQ(list.Front(), expected.front());
        std::vector<Slot*> copy(list.Size());
        list.CopyTo(copy.data());
        ASSERT_EQ(copy, expected);
    }
    for (Slot* slot : expected) {
        EXPECT_TRUE(list.Contains(slot));
    }
    EXPECT_FALSE(list.Contains(&owners[0]->multi));
    EXPECT_EQ(Listed(list), expected);

    // Removing a slot that is not listed changes nothing, not even the version.
    const uint64_t version = list.Version();
    list.Remove(&owners[0]->single);
    EXPECT_EQ(list.Version(), version);
    // A slot that comes back goes to the end.
    list.Add(&owners[0]->single);
    expected.push_back(&owners[0]->single);
    EXPECT_NE(list.Version(), version);
    EXPECT_EQ(Listed(list), expected);

    for (Slot* slot : expected) {
        list.Remove(slot);
    }
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(list.Entries().empty());
}

TEST(Slot, WideMultiSlotKeepsOrderAndRefusesRepeats) {
    auto owner = std::make_shared<TestNode>();
    std::vector<std::shared_ptr<TestNode>> inputs = MakeNodes(Wide);
    // One input is used by many other slots too, so either list may be the
    // shorter one when the slot looks for it.
    std::vector<std::shared_ptr<TestNode>> users = MakeNodes(Wide);
    for (const auto& user : users) {
        ASSERT_TRUE(user->multi.Connect(inputs[3]));
    }
    for (const auto& input : inputs) {
        ASSERT_TRUE(owner->multi.Connect(input));
    }
    owner->received.clear();
    for (size_t i : {size_t{0}, size_t{3}, Wide / 2, Wide - 1}) {
        EXPECT_FALSE(owner->multi.Connect(inputs[i])) << i;
        EXPECT_TRUE(owner->multi.Holds(inputs[i].get()));
    }
    EXPECT_TRUE(owner->received.empty()) << "a refused repeat sends nothing";
    EXPECT_FALSE(owner->multi.Holds(users[0].get()));
    EXPECT_FALSE(owner->multi.Holds(nullptr));
    ASSERT_EQ(owner->multi.GetConnections().size(), Wide);
    for (size_t i = 0; i < Wide; ++i) {
        ASSERT_EQ(owner->multi.GetConnections()[i], inputs[i]) << i;
    }
    EXPECT_EQ(inputs[3]->GetDependants().size(), Wide + 1);
    EXPECT_EQ(inputs[3]->GetDependants().back(), &owner->multi);

    // Taking one out and back in moves it to the end, once.
    owner->multi.Disconnect(inputs[3]);
    EXPECT_FALSE(owner->multi.Holds(inputs[3].get()));
    EXPECT_TRUE(owner->multi.Connect(inputs[3]));
    EXPECT_FALSE(owner->multi.Connect(inputs[3]));
    EXPECT_EQ(owner->multi.GetConnections().back(), inputs[3]);
    EXPECT_EQ(owner->multi.GetConnections().size(), Wide);
}

// A change reaches the dependants listed when it is sent, in their order,
// also those that a handler took off the list before their turn (they were
// connected when the change happened), and none that joined meanwhile.
TEST(Node, WideFanOutNotifiesExactlyTheSlotsListedWhenItStarts) {
    auto source = std::make_shared<StaticValueNode<float>>();
    std::vector<std::shared_ptr<ActingNode>> users;
    for (size_t i = 0; i < Wide; ++i) {
        users.push_back(std::make_shared<ActingNode>());
        ASSERT_TRUE(users.back()->in.Connect(source));
    }
    auto latecomer = std::make_shared<ActingNode>();
    // The fifth user's handler disconnects a later user and an earlier one,
    // and connects a new one: the later one still hears of this change, and
    // the new one is not part of this walk.
    users[4]->action = [&] {
        users[100]->in.DisconnectAll(true);
        users[2]->in.DisconnectAll(true);
        ASSERT_TRUE(latecomer->in.Connect(source));
    };
    source->SetValue(1.0f);
    for (size_t i = 0; i < Wide; ++i) {
        EXPECT_EQ(users[i]->valueChanges, 1) << i;
    }
    EXPECT_EQ(latecomer->valueChanges, 0);
    EXPECT_EQ(source->GetDependants().size(), Wide - 2 + 1);

    source->SetValue(2.0f);
    EXPECT_EQ(latecomer->valueChanges, 1);
    EXPECT_EQ(users[100]->valueChanges, 1);
    EXPECT_EQ(users[2]->valueChanges, 1);
    EXPECT_EQ(users[Wide - 1]->valueChanges, 2);
}

// Past the short queue, waiting duplicates are still dropped and the order
// of first arrival kept.
TEST(MessageQueue, LongQueueDeliversEachWaitingMessageOnceInOrder) {
    std::vector<Node*> order;
    class Logging : public TestNode {
    public:
        std::vector<Node*>* order = nullptr;
        void HandleMessage(const NodeMessage& message) override {
            if (message.type == MessageType::InfoChanged) {
                order->push_back(this);
            }
        }
    };
    std::vector<std::shared_ptr<Logging>> logging;
    for (size_t i = 0; i < 60; ++i) {
        logging.push_back(std::make_shared<Logging>());
        logging.back()->order = &order;
    }
    // From inside a handler every post waits: each node is posted to three
    // times, interleaved, and hears the message once.
    class Poster : public TestNode {
    public:
        std::vector<std::shared_ptr<Logging>>* targets = nullptr;
        void HandleMessage(const NodeMessage& message) override {
            if (message.type != MessageType::SceneTime) {
                return;
            }
            for (int round = 0; round < 3; ++round) {
                for (const auto& target : *targets) {
                    target->Notify(MessageType::InfoChanged, nullptr, nullptr);
                }
                EXPECT_EQ(MessageQueue::Instance().PendingCount(), targets->size());
            }
        }
    };
    auto start = std::make_shared<Poster>();
    start->targets = &logging;
    start->Notify(MessageType::SceneTime, nullptr, nullptr);
    ASSERT_EQ(order.size(), logging.size());
    for (size_t i = 0; i < logging.size(); ++i) {
        EXPECT_EQ(order[i], logging[i].get()) << i;
    }
    EXPECT_EQ(MessageQueue::Instance().PendingCount(), 0u);
}

TEST(SlotNameTable, FindsReplacesAndGrows) {
    struct Named : public Node {
        std::vector<std::unique_ptr<Slot>> slots;
    } owner;
    SlotNameTable table;
    EXPECT_EQ(table.Find("a"), nullptr);
    for (int i = 0; i < 100; ++i) {
        owner.slots.push_back(std::make_unique<Slot>(&owner, "slot " + std::to_string(i),
                                                     SlotFlags{.input = false, .named = false}));
        table.Insert(owner.slots.back().get());
    }
    EXPECT_EQ(table.Size(), 100u);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(table.Find("slot " + std::to_string(i)), owner.slots[static_cast<size_t>(i)].get());
    }
    EXPECT_EQ(table.Find("slot 100"), nullptr);
    EXPECT_EQ(table.Find("slot"), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);
    // A second slot of the same name takes the first one's place.
    owner.slots.push_back(
        std::make_unique<Slot>(&owner, "slot 7", SlotFlags{.input = false, .named = false}));
    table.Insert(owner.slots.back().get());
    EXPECT_EQ(table.Size(), 100u);
    EXPECT_EQ(table.Find("slot 7"), owner.slots.back().get());
    table.Clear();
    EXPECT_EQ(table.Find("slot 7"), nullptr);
    EXPECT_EQ(table.Size(), 0u);
}
