#include "graph/Ghost.h"
#include "graph/GraphTestNodes.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueSlot.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// out = a + b
class SumNode : public ValueNode<float> {
public:
    const float* GetValue() override { return &out; }
    void Operate() override { out = a.GetValue() + b.GetValue(); }
    void HandleMessage(const NodeMessage& message) override {
        if (message.type == MessageType::ConnectionChanged || message.type == MessageType::ValueChanged) {
            evaluated = false;
            NotifyDependants(MessageType::ValueChanged);
        }
    }
    ValueSlot<float> a{this, "a"};
    ValueSlot<float> b{this, "b"};
    float out = 0.0f;
};

} // namespace

LUMO_REGISTER_NODE_CLASS(GhostTestSumNode, "Ghost Test Sum", SumNode)

namespace {

std::shared_ptr<SumNode> MakeSum() {
    return std::static_pointer_cast<SumNode>(NodeRegistry::Instance().FindByName("Ghost Test Sum")->Create());
}

std::shared_ptr<StaticValueNode<float>> MakeFloat(float v) {
    auto node = std::make_shared<StaticValueNode<float>>();
    node->SetValue(v);
    return node;
}

// Reads the node the way consumers do: through a slot, which resolves ghosts.
float Evaluate(const std::shared_ptr<Node>& node) {
    auto consumer = MakeSum();
    EXPECT_TRUE(consumer->a.Connect(node));
    consumer->Update();
    return consumer->out;
}

struct Chain {
    std::shared_ptr<StaticValueNode<float>> c = MakeFloat(5.0f);
    std::shared_ptr<SumNode> x = MakeSum();
    std::shared_ptr<SumNode> y = MakeSum();
    std::shared_ptr<SumNode> g = MakeSum();
    Chain() {
        x->b.Connect(c);
        y->a.Connect(x);
        g->a.Connect(y);
    }
};

} // namespace

TEST(Ghost, WithoutExposedInputsItIsTheGhostedNode) {
    Chain chain;
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(chain.g);
    EXPECT_TRUE(ghost->GetCopies().empty());
    EXPECT_EQ(ghost->Resolve(), chain.g);
    EXPECT_EQ(Evaluate(chain.g), 5.0f);
}

TEST(Ghost, CopiesTheChainAboveAnExposedSlot) {
    Chain chain;
    chain.x->a.SetGhostExposed(true);
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(chain.g);

    ASSERT_EQ(ghost->GetCopies().size(), 3u);
    auto xCopy = std::static_pointer_cast<SumNode>(ghost->GetCopyOf(chain.x));
    auto yCopy = std::static_pointer_cast<SumNode>(ghost->GetCopyOf(chain.y));
    auto gCopy = std::static_pointer_cast<SumNode>(ghost->GetCopyOf(chain.g));
    ASSERT_TRUE(xCopy && yCopy && gCopy);
    EXPECT_EQ(ghost->GetCopyOf(chain.c), nullptr) << "a node with no exposed input above it is shared";
    EXPECT_EQ(ghost->Resolve(), gCopy);
    EXPECT_EQ(xCopy->b.GetConnectedNode(), chain.c);
    EXPECT_EQ(yCopy->a.GetConnectedNode(), xCopy);
    EXPECT_EQ(gCopy->a.GetConnectedNode(), yCopy);
    // The copy's own default comes back for the exposed input.
    EXPECT_TRUE(xCopy->a.IsOnDefault());
    EXPECT_NE(xCopy->a.GetConnectedNode(), chain.x->a.GetConnectedNode());
    // Non-exposed inputs on their default share the copied node's default node.
    EXPECT_EQ(gCopy->b.GetConnectedNode(), chain.g->b.GetConnectedNode());

    EXPECT_EQ(ghost->FindSlot("a"), &xCopy->a);
    EXPECT_EQ(ghost->FindSlot("Original"), &ghost->originalSlot);

    // Values fed through the ghost's slot reach only the copy.
    ASSERT_TRUE(ghost->FindSlot("a")->Connect(MakeFloat(7.0f)));
    EXPECT_EQ(Evaluate(ghost), 12.0f);
    EXPECT_EQ(Evaluate(chain.g), 5.0f);

    // A rebuild reuses the copies, so the connection survives.
    ghost->Rebuild();
    EXPECT_EQ(ghost->GetCopyOf(chain.x), xCopy);
    EXPECT_EQ(Evaluate(ghost), 12.0f);
}

TEST(Ghost, UpstreamChangesRebuild) {
    Chain chain;
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(chain.g);
    EXPECT_TRUE(ghost->GetCopies().empty());
    // Exposing a slot upstream travels down as InterfaceChanged and rebuilds.
    chain.x->a.SetGhostExposed(true);
    EXPECT_EQ(ghost->GetCopies().size(), 3u);
    EXPECT_NE(ghost->Resolve(), chain.g);
}

TEST(Ghost, LastExposedSlotOfTheSameNameWins) {
    Chain chain;
    chain.x->a.SetGhostExposed(true);
    chain.y->b.SetGhostExposed(true);
    chain.g->b.SetGhostExposed(true);
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(chain.g);
    auto gCopy = std::static_pointer_cast<SumNode>(ghost->GetCopyOf(chain.g));
    EXPECT_EQ(ghost->FindSlot("b"), &gCopy->b);
}

TEST(Ghost, UncopyableNodesLeaveTheGhostEmpty) {
    // The registry creates classes by their exact type, so this one cannot be
    // copied even though its base can.
    class UnregisteredSum : public SumNode {};
    struct Case {
        const char* what;
        bool uncopyableIsGhosted; // else it feeds the ghosted node's "a"
    };
    const Case cases[] = {{"the ghosted node itself", true}, {"a node above the ghosted one", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto uncopyable = std::make_shared<UnregisteredSum>();
        uncopyable->SetName("odd");
        uncopyable->b.SetGhostExposed(true);
        std::shared_ptr<Node> ghosted = uncopyable;
        if (!c.uncopyableIsGhosted) {
            auto g = MakeSum();
            ASSERT_TRUE(g->a.Connect(uncopyable));
            ghosted = g;
        }
        auto ghost = std::make_shared<Ghost>();
        ghost->SetName("empty");
        LogCapture capture;
        ghost->originalSlot.Connect(ghosted);
        EXPECT_EQ(ghost->Resolve(), nullptr);
        EXPECT_TRUE(ghost->GetCopies().empty());
        EXPECT_EQ(ghost->FindSlot("b"), nullptr); // no copy, so no exposed slot
        EXPECT_TRUE(capture.Contains(
            LogLevel::Error, "Ghost \"empty\" cannot copy node \"odd\": its class cannot be created"));
    }

    // Ghosting a ghost's product copies a registered class: fine.
    auto g = MakeSum();
    g->a.Connect(MakeSum());
    auto inner = std::make_shared<Ghost>();
    inner->originalSlot.Connect(g);
    g->b.SetGhostExposed(true);
    auto outer = std::make_shared<Ghost>();
    outer->originalSlot.Connect(g);
    EXPECT_NE(outer->Resolve(), nullptr);
    EXPECT_NE(outer->Resolve(), g);
}

// A ghost whose "Original" is empty rebuilds on every change that comes
// without a source, as on any change of its (empty) original: after the
// rebuild for "Original" itself, on the change that follows it and on the
// change of the node the ghost stood for, telling its users each time.
TEST(Ghost, WithAnEmptyOriginalAChangeWithoutASourceRebuildsIt) {
    Chain chain;
    chain.x->a.SetGhostExposed(true);
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(chain.g);
    auto user = std::make_shared<TestNode>();
    ASSERT_TRUE(user->single.Connect(ghost));
    auto rebuilds = [&user, &ghost] {
        size_t n = 0;
        for (const RecordingNode::Received& r : user->received) {
            n += r.type == MessageType::InterfaceChanged && r.source == ghost.get();
        }
        return n;
    };

    user->received.clear();
    ghost->originalSlot.Connect(nullptr);
    EXPECT_EQ(ghost->Resolve(), nullptr);
    EXPECT_TRUE(ghost->GetCopies().empty());
    // The first two rebuilds are told as one (the second while the first's
    // word still waits); the rebuild on the stand-in's going is told again.
    EXPECT_EQ(rebuilds(), 2u);
}
