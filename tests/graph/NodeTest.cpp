/*
 * Unit tests for slots, node messages, the message queue, lazy Update and CollectNodes, built on
 * the recording nodes from GraphTestNodes.h. Each node is made through a shared_ptr and wired with
 * Slot::Connect, and tests clear the recorded messages before the step under test so that only
 * that step is counted. Messages posted while a handler runs are queued and delivered after it,
 * with equal pending messages merged and entries removed when their slot is destroyed or
 * DropMessagesFor names their node. Several helper nodes post, drop or destroy things from inside
 * a handler to exercise this. Update and CollectNodes both walk a node's inputs depth-first in
 * slot order, visiting each node once.
 */
#include "graph/GraphTestNodes.h"
#include "graph/MessageQueue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Nodes are built as shared_ptr because, as NotifyDoesNothingBeforeOwnership shows, a node not
// held that way delivers none of its own notifications.
template <typename T> std::shared_ptr<T> Make() {
    return std::make_shared<T>();
}

} // namespace

// Connecting the same node twice to a multi slot returns false the second time and adds no second
// connection, dependant entry or ConnectionChanged message.
TEST(Slot, MultiSlotRefusesTheSameNodeTwice) {
    auto owner = Make<TestNode>();
    auto input = Make<TestNode>();
    EXPECT_TRUE(owner->multi.Connect(input));
    EXPECT_FALSE(owner->multi.Connect(input));
    EXPECT_EQ(owner->multi.GetConnections().size(), 1u);
    EXPECT_EQ(input->GetDependants().size(), 1u);
    EXPECT_EQ(owner->Count(MessageType::ConnectionChanged), 1u);
}

// Each flag reaches the list it names and no other; a field left out keeps
// its default, and a value slot stays single whatever it is given.
TEST(Slot, FlagsPlaceTheSlotInTheNodesLists) {
    // Each case gives the flags and the expected answers: multi from IsMulti, input from
    // GetInputs, named from FindSlot, traversed from GetTraversed.
    struct Case {
        const char* name;
        SlotFlags flags;
        bool multi, input, named, traversed;
    };
    const Case cases[] = {
        {"defaults", {}, false, true, true, true},
        {"multi", {.multi = true}, true, true, true, true},
        {"not an input", {.input = false}, false, false, true, true},
        {"unnamed", {.named = false}, false, true, false, true},
        {"not traversed", {.traversed = false}, false, true, true, false},
        {"hidden link", {.input = false, .named = false, .traversed = false}, false, false, false, false},
    };
    for (const Case& c : cases) {
        auto owner = std::make_shared<RecordingNode>();
        // The slot is built on the stack, so it registers itself in the owner's lists from its
        // constructor and leaves them when the iteration ends.
        Slot slot(owner.get(), c.name, c.flags);
        auto listed = [&](const std::vector<Slot*>& list) {
            return std::find(list.begin(), list.end(), &slot) != list.end();
        };
        EXPECT_EQ(slot.IsMulti(), c.multi) << c.name;
        EXPECT_EQ(listed(owner->GetInputs()), c.input) << c.name;
        EXPECT_EQ(owner->FindSlot(c.name) == &slot, c.named) << c.name;
        EXPECT_EQ(listed(owner->GetTraversed()), c.traversed) << c.name;
        EXPECT_STREQ(slot.GetMeaning(), "") << c.name;
    }
    auto owner = std::make_shared<RecordingNode>();
    // Although multi is requested here, a value slot reports IsMulti false, and the meaning given
    // in the flags is what both the slot and its owner report.
    ValueSlot<float> value(owner.get(), "value", {.multi = true, .meaning = "a number"});
    EXPECT_FALSE(value.IsMulti());
    EXPECT_STREQ(value.GetMeaning(), "a number");
    EXPECT_STREQ(owner->SlotMeaning(value), "a number");
}

// Reconnecting the node a single slot already holds returns true and sends no message; connecting
// another node moves the dependant entry from a to b.
TEST(Slot, SingleSlotReconnectAndNull) {
    auto owner = Make<TestNode>();
    auto a = Make<TestNode>();
    auto b = Make<TestNode>();
    EXPECT_TRUE(owner->single.Connect(a));
    owner->received.clear();
    EXPECT_TRUE(owner->single.Connect(a));
    EXPECT_TRUE(owner->received.empty());

    EXPECT_TRUE(owner->single.Connect(b));
    EXPECT_TRUE(a->GetDependants().empty());
    ASSERT_EQ(b->GetDependants().size(), 1u);

    owner->received.clear();
    // Connect(nullptr) clears the slot and reports a ConnectionChanged whose source is null and
    // whose slot is the one cleared.
    EXPECT_TRUE(owner->single.Connect(nullptr));
    ASSERT_FALSE(owner->received.empty());
    EXPECT_EQ(owner->received[0].type, MessageType::ConnectionChanged);
    EXPECT_EQ(owner->received[0].source, nullptr);
    EXPECT_EQ(owner->received[0].slot, &owner->single);
    EXPECT_TRUE(b->GetDependants().empty());
}

// Disconnecting a node the slot does not hold only logs an error; the existing connection stays
// and the owner receives no message.
TEST(Slot, DisconnectOfUnknownNodeIsLogged) {
    LogCapture capture;
    auto owner = Make<TestNode>();
    auto a = Make<TestNode>();
    auto stranger = Make<TestNode>();
    owner->multi.Connect(a);
    owner->received.clear();
    owner->multi.Disconnect(stranger);
    EXPECT_TRUE(capture.Has(LogLevel::Error, "Node was not found."));
    EXPECT_EQ(owner->multi.GetConnections().size(), 1u);
    EXPECT_TRUE(owner->received.empty());

    owner->multi.Disconnect(a);
    EXPECT_TRUE(owner->multi.GetConnections().empty());
    EXPECT_TRUE(a->GetDependants().empty());
}

// Each connecting slot counts as its own dependant, so one owner using input through two slots
// gives two entries, and both go when the owner is destroyed.
TEST(Slot, DependantsFollowConnectionsAndDestruction) {
    auto input = Make<TestNode>();
    {
        auto owner = Make<TestNode>();
        owner->single.Connect(input);
        owner->multi.Connect(input);
        EXPECT_EQ(input->GetDependants().size(), 2u);
    }
    EXPECT_TRUE(input->GetDependants().empty());
}

// DisconnectDependants empties every slot that uses the node and sends each owner exactly one
// ConnectionChanged.
TEST(Slot, DisconnectDependantsTellsEveryUser) {
    auto shared = Make<TestNode>();
    auto a = Make<TestNode>();
    auto b = Make<TestNode>();
    a->single.Connect(shared);
    b->multi.Connect(shared);
    a->received.clear();
    b->received.clear();
    shared->DisconnectDependants();
    EXPECT_TRUE(shared->GetDependants().empty());
    EXPECT_EQ(a->single.GetConnectedNode(), nullptr);
    EXPECT_TRUE(b->multi.GetConnections().empty());
    EXPECT_EQ(a->Count(MessageType::ConnectionChanged), 1u);
    EXPECT_EQ(b->Count(MessageType::ConnectionChanged), 1u);
}

// RecordingNode invalidates only on SceneTime by default, so these nodes pass on InputsChanged
// without adding ValueChanged messages of their own.
TEST(Node, MessagesFlowDownstreamInOrder) {
    // c uses b, b uses a: connecting something to a reaches b and c as InputsChanged.
    auto a = Make<TestNode>();
    auto b = Make<TestNode>();
    auto c = Make<TestNode>();
    auto leaf = Make<TestNode>();
    b->single.Connect(a);
    c->single.Connect(b);
    a->received.clear();
    b->received.clear();
    c->received.clear();

    // a hears ConnectionChanged first and then InputsChanged; b and c each hear one InputsChanged,
    // whose source is the node they use and whose slot is their own single.
    a->multi.Connect(leaf);
    ASSERT_EQ(a->received.size(), 2u);
    EXPECT_EQ(a->received[0].type, MessageType::ConnectionChanged);
    EXPECT_EQ(a->received[1].type, MessageType::InputsChanged);
    ASSERT_EQ(b->received.size(), 1u);
    EXPECT_EQ(b->received[0].type, MessageType::InputsChanged);
    EXPECT_EQ(b->received[0].source, a.get());
    EXPECT_EQ(b->received[0].slot, &b->single);
    ASSERT_EQ(c->received.size(), 1u);
    EXPECT_EQ(c->received[0].source, b.get());
}

namespace {

// Posts two equal messages to its target while handling one.
class DoublePoster : public RecordingNode {
public:
    // The two equal posts are made during dispatch, so they only queue, and the target has seen
    // none of them when the handler returns.
    void HandleMessage(const NodeMessage& message) override {
        RecordingNode::HandleMessage(message);
        if (message.type == MessageType::InfoChanged && target) {
            target->Notify(MessageType::ValueChanged, nullptr, nullptr);
            target->Notify(MessageType::ValueChanged, nullptr, nullptr);
            EXPECT_TRUE(MessageQueue::Instance().IsDispatching());
            EXPECT_EQ(target->Count(MessageType::ValueChanged), 0u)
                << "posting inside a handler must only queue";
        }
    }
    std::shared_ptr<RecordingNode> target;
};

} // namespace

// SetName sends InfoChanged to the poster, whose handler posts ValueChanged twice; the target then
// receives it once, and dispatch has ended by the next check.
TEST(MessageQueue, DuplicatesInsideAHandlerAreDeliveredOnce) {
    auto poster = Make<DoublePoster>();
    poster->target = Make<RecordingNode>();
    poster->SetName("go");
    EXPECT_EQ(poster->target->Count(MessageType::ValueChanged), 1u);
    EXPECT_FALSE(MessageQueue::Instance().IsDispatching());

    // The same message after delivery is delivered again.
    poster->target->Notify(MessageType::ValueChanged, nullptr, nullptr);
    // Merging applies only to messages still pending: once the first was delivered, the same
    // message is delivered again.
    EXPECT_EQ(poster->target->Count(MessageType::ValueChanged), 2u);
}

namespace {

// Queues a message for a victim node and then drops the last handle to it.
class Dropper : public RecordingNode {
public:
    // DropMessagesFor runs while victim still holds its node, so the queue's pending message for
    // that node is removed before the last handle goes.
    void HandleMessage(const NodeMessage& message) override {
        if (message.type == MessageType::InfoChanged && victim) {
            victim->Notify(MessageType::ValueChanged, nullptr, nullptr);
            // One message is pending: the ValueChanged just posted for the victim.
            EXPECT_EQ(MessageQueue::Instance().PendingCount(), 1u);
            RecordingNode* raw = victim.get();
            MessageQueue::Instance().DropMessagesFor(raw);
            victim.reset();
            EXPECT_EQ(MessageQueue::Instance().PendingCount(), 0u);
        }
    }
    std::shared_ptr<RecordingNode> victim;
};

} // namespace

// dropper holds the only handle to the victim once the local is reset; watch expiring after
// SetName shows the dropped message kept nothing of the node alive.
TEST(MessageQueue, DroppedMessagesAreNeverDelivered) {
    auto dropper = Make<Dropper>();
    auto victim = Make<RecordingNode>();
    std::weak_ptr<RecordingNode> watch = victim;
    dropper->victim = victim;
    victim.reset();
    dropper->SetName("drop");
    EXPECT_TRUE(watch.expired());
}

namespace {

// Owns a slot it may destroy while a message naming it waits in the queue,
// and runs an action from inside message delivery, where posts only queue.
class SlotHolder : public RecordingNode {
public:
    void HandleMessage(const NodeMessage& message) override {
        RecordingNode::HandleMessage(message);
        if (message.type == MessageType::InfoChanged && action) {
            // The action is moved into a local so the closure stays alive while it runs, even if
            // it replaces members of this node.
            std::function<void()> run = std::move(action);
            run();
        }
    }
    Slot kept{this, "kept"};
    // In none of the node's lists, so destroying it leaves nothing dangling there.
    std::unique_ptr<Slot> extra =
        std::make_unique<Slot>(this, "extra", SlotFlags{.input = false, .named = false, .traversed = false});
    std::function<void()> action;
};

} // namespace

// Of the three queued messages, two name the extra slot, so destroying it leaves one pending, the
// one for kept.
TEST(MessageQueue, DestroyedSlotTakesItsWaitingMessages) {
    auto holder = Make<SlotHolder>();
    auto source = Make<TestNode>();
    Slot* replacement = nullptr;
    holder->action = [&] {
        Slot* doomed = holder->extra.get();
        holder->Notify(MessageType::ValueChanged, doomed, source);
        holder->Notify(MessageType::ValueChanged, &holder->kept, source);
        holder->Notify(MessageType::OutputChanged, doomed, nullptr);
        ASSERT_EQ(MessageQueue::Instance().PendingCount(), 3u);
        // Destroying the slot removes its waiting messages before any of them is delivered.
        holder->extra.reset();
        EXPECT_EQ(MessageQueue::Instance().PendingCount(), 1u);
        // The allocator may hand the new slot the old one's address: it must
        // not be taken for a duplicate of a message that went with the old.
        holder->extra = std::make_unique<Slot>(holder.get(), "extra",
                                               SlotFlags{.input = false, .named = false, .traversed = false});
        replacement = holder->extra.get();
        holder->Notify(MessageType::ValueChanged, replacement, source);
    };
    holder->SetName("go");

    // Delivery order is the InfoChanged from SetName, then the ValueChanged for kept, then the one
    // for the replacement slot, posted last.
    ASSERT_EQ(holder->received.size(), 3u);
    EXPECT_EQ(holder->received[0].type, MessageType::InfoChanged);
    EXPECT_EQ(holder->received[1].type, MessageType::ValueChanged);
    EXPECT_EQ(holder->received[1].slot, &holder->kept);
    EXPECT_EQ(holder->received[2].type, MessageType::ValueChanged);
    EXPECT_EQ(holder->received[2].slot, replacement);
    EXPECT_EQ(holder->received[2].source, source.get());
}

namespace {

// Runs act once, when the first ValueChanged reaches it.
class ListChangingNode : public TestNode {
public:
    void HandleMessage(const NodeMessage& message) override {
        TestNode::HandleMessage(message);
        if (message.type == MessageType::ValueChanged && act) {
            // act is emptied before it runs, so later ValueChanged messages, including any that
            // its own action causes, find nothing to run.
            std::function<void()> once = std::move(act);
            act = nullptr;
            once();
        }
    }
    std::function<void()> act;
};

} // namespace

// A node's change goes to every slot listed when it starts, though the first
// one's handler changes the list: a slot disconnected meanwhile still hears of
// it; a slot that is destroyed, alone or with its owner, is not touched.
TEST(Node, NotifyDependantsTellsTheListAsItStoodButNoSlotThatIsGone) {
    // Each case changes the later slot from inside first's handler, and told says whether that
    // slot should still receive source's ValueChanged.
    enum class Change { Disconnect, DestroySlot, DestroyOwner };
    struct Case {
        const char* what;
        Change change;
        bool told;
    };
    const Case cases[] = {
        {"the later slot is disconnected", Change::Disconnect, true},
        {"the later slot is destroyed, its owner lives", Change::DestroySlot, false},
        {"the later slot's owner is destroyed", Change::DestroyOwner, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = Make<TestNode>();
        auto first = Make<ListChangingNode>();
        auto later = Make<TestNode>();
        // A slot made at run time, registered in none of its owner's lists.
        auto made = std::make_unique<Slot>(later.get(), "made",
                                           SlotFlags{.input = false, .named = false, .traversed = false});
        // In the DestroySlot case the slot watched is the run-time one owned by made; otherwise it
        // is later's single.
        Slot* laterSlot = c.change == Change::DestroySlot ? made.get() : &later->single;
        ASSERT_TRUE(first->single.Connect(source));
        ASSERT_TRUE(laterSlot->Connect(source));
        std::weak_ptr<TestNode> laterNode = later;
        // A raw pointer is kept because later itself is reset in the DestroyOwner case; it is read
        // only while laterNode is alive.
        TestNode* laterOwner = later.get();
        first->act = [&] {
            switch (c.change) {
            case Change::Disconnect:
                laterSlot->Connect(nullptr);
                break;
            case Change::DestroySlot:
                made.reset();
                break;
            case Change::DestroyOwner:
                made.reset();
                later.reset();
                break;
            }
        };
        laterOwner->received.clear();
        source->NotifyDependants(MessageType::ValueChanged);
        EXPECT_EQ(first->Count(MessageType::ValueChanged), 1u);
        // Only the DestroyOwner case drops the last handle to later, so only there does the weak
        // pointer expire.
        EXPECT_EQ(laterNode.expired(), c.change == Change::DestroyOwner);
        if (!laterNode.expired()) {
            size_t told = 0;
            for (const RecordingNode::Received& r : laterOwner->received) {
                // Only a ValueChanged from source through the watched slot counts; other messages
                // to later are ignored.
                told +=
                    r.type == MessageType::ValueChanged && r.source == source.get() && r.slot == laterSlot;
            }
            EXPECT_EQ(told, c.told ? 1u : 0u);
        }
    }
}

// The node lives on the stack and not in a shared_ptr, so SetName's notification reaches no
// handler, but the name is still stored.
TEST(Node, NotifyDoesNothingBeforeOwnership) {
    RecordingNode unowned;
    unowned.SetName("x");
    EXPECT_TRUE(unowned.received.empty());
    EXPECT_EQ(unowned.GetName(), "x");
}

TEST(Node, PositionIsRoundedDownAndTagNotifies) {
    auto node = Make<TestNode>();
    auto user = Make<TestNode>();
    user->single.Connect(node);
    // Coordinates are rounded toward negative infinity: 1.7 becomes 1 and -2.2 becomes -3, not -2.
    node->SetPosition(Vec2(1.7f, -2.2f));
    EXPECT_EQ(node->GetPosition().x, 1.0f);
    EXPECT_EQ(node->GetPosition().y, -3.0f);
    user->received.clear();
    // SetTag sends InfoChanged to the node itself and passes it on to its user.
    node->SetTag(NodeTag{1.0f, 2.0f});
    EXPECT_EQ(node->Count(MessageType::InfoChanged), 1u);
    EXPECT_EQ(user->Count(MessageType::InfoChanged), 1u);
}

TEST(Node, UpdateIsLazyAndSkipsIncompleteNodes) {
    auto source = Make<PassFloatNode>();
    auto user = Make<PassFloatNode>();
    source->in.DefaultNode()->SetValue(4.0f);
    user->in.Connect(source);

    // The second Update finds both nodes evaluated, so each operates once and user copies 4 from
    // source.
    user->Update();
    user->Update();
    EXPECT_EQ(source->operations, 1);
    EXPECT_EQ(user->operations, 1);
    EXPECT_EQ(user->out, 4.0f);

    // The default node's change reaches source as ValueChanged, which clears source's evaluated
    // flag and passes ValueChanged on to user, so the next Update operates source again and user
    // reads 5.
    source->in.DefaultNode()->SetValue(5.0f);
    EXPECT_FALSE(user->IsEvaluated());
    user->Update();
    EXPECT_EQ(source->operations, 2);
    EXPECT_EQ(user->out, 5.0f);

    // A node that never received ConnectionChanged stays complete.
    auto fresh = Make<TestNode>();
    EXPECT_TRUE(fresh->IsComplete());
    fresh->Update();
    EXPECT_EQ(fresh->operations, 1);

    // An unconnected single input makes it incomplete after its first
    // ConnectionChanged, and Update then skips it and what lies behind it.
    auto hidden = Make<TestNode>();
    auto node = Make<TestNode>();
    // Connecting hidden sends node its first ConnectionChanged while single is still empty, so
    // node is incomplete and Update operates neither node nor hidden.
    node->multi.Connect(hidden);
    EXPECT_FALSE(node->IsComplete());
    node->Update();
    EXPECT_EQ(node->operations, 0);
    auto other = Make<TestNode>();
    node->single.Connect(other);
    EXPECT_TRUE(node->IsComplete());
    node->Update();
    EXPECT_EQ(node->operations, 1);
    // Once single is filled, the same Update operates hidden for the first time along with node.
    EXPECT_EQ(hidden->operations, 1);
}

namespace {

// Records the order in which nodes operate.
class OrderNode : public TestNode {
public:
    // The nodes hold a reference to the caller's vector, which must outlive them; the test
    // declares it before the nodes.
    explicit OrderNode(std::vector<const Node*>& operated) : operated(operated) {}
    void Operate() override {
        TestNode::Operate();
        operated.push_back(this);
    }
    std::vector<const Node*>& operated;
};

} // namespace

TEST(Node, UpdateVisitsInputsDepthFirstInSlotOrder) {
    // top: single a, multi [b, c]; a and b share d; c reads e.
    std::vector<const Node*> operated;
    auto make = [&] {
        return std::make_shared<OrderNode>(operated);
    };
    // Wiring from the comment above: d is shared by a and b, and c reads e.
    auto top = make(), a = make(), b = make(), c = make(), d = make(), e = make();
    a->single.Connect(d);
    b->single.Connect(d);
    c->single.Connect(e);
    top->single.Connect(a);
    top->multi.Connect(b);
    top->multi.Connect(c);

    top->Update();
    // Trace: top's single gives a, whose single gives d, so d then a; multi gives b, whose d is
    // already done, so b; then c after its input e; top comes last.
    const std::vector<const Node*> expected = {d.get(), a.get(), b.get(), e.get(), c.get(), top.get()};
    EXPECT_EQ(operated, expected);
    // d is reached twice, through a and through b, yet operates once like every other node.
    for (const auto& node : {top, a, b, c, d, e}) {
        EXPECT_EQ(node->operations, 1);
    }

    // CollectNodes lists the same graph in the same order.
    std::vector<std::shared_ptr<Node>> collected;
    // CollectNodes starts from top and, as the check below shows, returns the order Update
    // operated in.
    CollectNodes(top, collected);
    std::vector<const Node*> listed;
    for (const std::shared_ptr<Node>& node : collected) {
        listed.push_back(node.get());
    }
    EXPECT_EQ(listed, expected);
}

TEST(ValueSlot, FallsBackToItsDefault) {
    auto owner = Make<TestNode>();
    // With nothing connected the slot reads its default node, which starts at 0.
    EXPECT_EQ(owner->value.GetValue(), 0.0f);
    EXPECT_TRUE(owner->value.IsOnDefault());

    // Setting the default node's value sends the owner one ValueChanged.
    owner->value.DefaultNode()->SetValue(2.5f);
    EXPECT_EQ(owner->value.GetValue(), 2.5f);
    ASSERT_EQ(owner->received.size(), 1u);
    EXPECT_EQ(owner->received[0].type, MessageType::ValueChanged);

    auto constant = Make<StaticValueNode<float>>();
    constant->SetValue(9.0f);
    EXPECT_TRUE(owner->value.Connect(constant));
    EXPECT_EQ(owner->value.GetValue(), 9.0f);
    EXPECT_FALSE(owner->value.IsOnDefault());

    owner->received.clear();
    // DisconnectAll(true) returns to the default value 2.5, sends ConnectionChanged with a null
    // source and leaves the constant with no dependants.
    owner->value.DisconnectAll(true);
    EXPECT_EQ(owner->value.GetValue(), 2.5f);
    ASSERT_FALSE(owner->received.empty());
    EXPECT_EQ(owner->received[0].type, MessageType::ConnectionChanged);
    EXPECT_EQ(owner->received[0].source, nullptr);
    EXPECT_TRUE(constant->GetDependants().empty());

    owner->received.clear();
    // Connect(nullptr) when the slot is already on its default returns true and sends nothing.
    EXPECT_TRUE(owner->value.Connect(nullptr));
    EXPECT_TRUE(owner->received.empty());

    // Disconnect of the connected node falls back to the default with a message.
    owner->value.Connect(constant);
    owner->received.clear();
    owner->value.Disconnect(constant);
    EXPECT_TRUE(owner->value.IsOnDefault());
    EXPECT_EQ(owner->Count(MessageType::ConnectionChanged), 1u);
}

TEST(ValueSlot, RefusesOtherValueTypes) {
    auto owner = Make<TestNode>();
    auto vector = Make<StaticValueNode<Vec3>>();
    // A float value slot refuses a Vec3 node, returns false and stays on its default.
    EXPECT_FALSE(owner->value.Connect(vector));
    EXPECT_TRUE(owner->value.IsOnDefault());
    EXPECT_FALSE(owner->single.Connect(nullptr) == false);
}

TEST(StaticValueNode, SendsOnlyRealChanges) {
    auto owner = Make<TestNode>();
    auto& node = *owner->value.DefaultNode();
    // Setting an equal value sends nothing, so 1.0 twice gives one ValueChanged.
    node.SetValue(1.0f);
    node.SetValue(1.0f);
    EXPECT_EQ(owner->Count(MessageType::ValueChanged), 1u);
    // NaN compares unequal even to itself, so both NaN sets count as changes and the total rises
    // from 1 to 3.
    node.SetValue(NAN);
    node.SetValue(NAN);
    EXPECT_EQ(owner->Count(MessageType::ValueChanged), 3u);

    auto vecOwner = Make<RecordingNode>();
    auto vec = Make<StaticValueNode<Vec3>>();
    Slot user(vecOwner.get(), "v");
    user.Connect(vec);
    vecOwner->received.clear();
    // The Vec3 node starts as the zero vector, so setting zero sends nothing, and -0.0 compares
    // equal to 0.0, so that sends nothing either.
    vec->SetValue(Vec3(0, 0, 0));
    vec->SetValue(Vec3(-0.0f, 0, 0));
    EXPECT_TRUE(vecOwner->received.empty());
    vec->SetValue(Vec3(0, 1, 0));
    EXPECT_EQ(vecOwner->Count(MessageType::ValueChanged), 1u);

    auto matrix = Make<StaticValueNode<Matrix>>();
    const Matrix& m = *matrix->GetValue();
    // A default Matrix has ones at indices 0, 5, 10 and 15, the diagonal of a 4 by 4 array, and
    // zeros elsewhere.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }
}

TEST(CollectNodes, DiamondListsSharedNodeOnceBeforeUsers) {
    auto shared = Make<TestNode>();
    auto left = Make<TestNode>();
    auto right = Make<TestNode>();
    auto top = Make<TestNode>();
    left->single.Connect(shared);
    right->single.Connect(shared);
    // shared is reached through both left and right but is listed once, before either of them,
    // with top last.
    top->multi.Connect(left);
    top->multi.Connect(right);

    std::vector<std::shared_ptr<Node>> out;
    CollectNodes(top, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], shared);
    EXPECT_EQ(out[1], left);
    EXPECT_EQ(out[2], right);
    EXPECT_EQ(out[3], top);
}

TEST(CollectNodes, DefaultValueNodesAreNotListed) {
    auto user = Make<TestNode>();
    auto constant = Make<StaticValueNode<float>>();
    std::vector<std::shared_ptr<Node>> out;
    // An unconnected value slot's default node is not listed, so only user appears; a connected
    // constant is listed, ahead of its user.
    CollectNodes(user, out);
    EXPECT_EQ(out.size(), 1u);
    user->value.Connect(constant);
    out.clear();
    CollectNodes(user, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], constant);
}
