/*
 * Tests the Global Time and Scene Time float source nodes: that they are registered, that each
 * GlobalTimeNode stays in the process-wide TimeCallbacks list from construction to destruction,
 * that time reaches operators through TimeCallbacks::CallAll, and that dependants are notified of
 * changes. Create builds nodes through the registry by display name, and CallbackOf builds the
 * record that TimeCallbacks::Contains compares. Because TimeCallbacks is shared global state,
 * counts are checked against the count taken at the start of a test.
 */
#include "graph/GraphTestNodes.h"
#include "graph/NodeRegistry.h"
#include "nodes/FloatToFloatNode.h"
#include "nodes/GlobalTimeNode.h"
#include "nodes/SceneTimeNode.h"
#include "system/TimeCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Returns null when no class has that name; callers cast the result to the concrete type.
std::shared_ptr<Node> Create(const char* name) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName(name);
    return nodeClass ? nodeClass->Create() : nullptr;
}

// The instance paired with its SetGlobalTime member is the record Contains looks for.
TimeCallback CallbackOf(GlobalTimeNode* node) {
    return TimeCallback{node, &GlobalTimeNode::SetGlobalTime};
}

} // namespace

TEST(TimeNodes, RegisteredUnderTheirDisplayNames) {
    auto global = Create("Global Time");
    auto scene = Create("Scene Time");
    ASSERT_TRUE(std::dynamic_pointer_cast<GlobalTimeNode>(global));
    ASSERT_TRUE(std::dynamic_pointer_cast<SceneTimeNode>(scene));
    // The exact class is found, not the "Float" class of the common base.
    EXPECT_EQ(NodeRegistry::Instance().FindByType(*global).GetName(), "Global Time");
    EXPECT_EQ(NodeRegistry::Instance().FindByType(*scene).GetName(), "Scene Time");
    EXPECT_EQ(*std::static_pointer_cast<GlobalTimeNode>(global)->GetValue(), 0.0f);
    EXPECT_EQ(*std::static_pointer_cast<SceneTimeNode>(scene)->GetValue(), 0.0f);
}

TEST(TimeNodes, GlobalTimeIsInTimeCallbacksForItsWholeLife) {
    // Other live instances may already be registered, so every count is checked against this
    // starting value.
    size_t before = TimeCallbacks::Count();
    auto node = std::static_pointer_cast<GlobalTimeNode>(Create("Global Time"));
    GlobalTimeNode* raw = node.get();
    EXPECT_TRUE(TimeCallbacks::Contains(CallbackOf(raw)));
    EXPECT_EQ(TimeCallbacks::Count(), before + 1);

    // A private instance (as scenes make) behaves the same.
    {
        // A stack instance registers on construction and unregisters when it leaves the scope, so
        // the count goes to before + 2 and then back to before + 1.
        GlobalTimeNode unowned;
        EXPECT_TRUE(TimeCallbacks::Contains(CallbackOf(&unowned)));
        EXPECT_EQ(TimeCallbacks::Count(), before + 2);
        TimeCallbacks::CallAll(7.0f);
        EXPECT_EQ(*unowned.GetValue(), 7.0f);
    }
    EXPECT_EQ(TimeCallbacks::Count(), before + 1);

    node.reset();
    EXPECT_FALSE(TimeCallbacks::Contains(CallbackOf(raw)));
    EXPECT_EQ(TimeCallbacks::Count(), before);
    // The frame loop's call reaches the living instances and no destroyed
    // one (a call into a freed node would fail under the sanitizers).
    auto living = std::static_pointer_cast<GlobalTimeNode>(Create("Global Time"));
    TimeCallbacks::CallAll(1.0f);
    EXPECT_EQ(*living->GetValue(), 1.0f);
    EXPECT_EQ(TimeCallbacks::Count(), before + 1);
}

TEST(TimeNodes, GlobalTimeFeedsOperatorsThroughTheFrameCallbacks) {
    auto time = Create("Global Time");
    auto pass = std::static_pointer_cast<FloatToFloatNode>(Create("Float To Float"));
    ASSERT_TRUE(pass->x.Connect(time));
    EXPECT_EQ(*pass->GetValue(), 0.0f);
    TimeCallbacks::CallAll(2.25f);
    EXPECT_EQ(*pass->GetValue(), 2.25f);
}

// Both kinds send ValueChanged to their dependants only when the value really
// changes; a NaN never equals anything, so it always counts as a change.
TEST(TimeNodes, ValueChangedOnlyOnChange) {
    auto global = std::static_pointer_cast<GlobalTimeNode>(Create("Global Time"));
    auto scene = std::static_pointer_cast<SceneTimeNode>(Create("Scene Time"));
    auto globalUser = std::make_shared<TestNode>();
    auto sceneUser = std::make_shared<TestNode>();
    ASSERT_TRUE(globalUser->value.Connect(global));
    ASSERT_TRUE(sceneUser->value.Connect(scene));
    globalUser->received.clear();
    sceneUser->received.clear();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        float time;
        size_t messagesAfter;
    };
    // Traced from the initial 0: 0 is no change, 1.5 gives 1, 1.5 again stays at 1, 1.75 gives 2,
    // NaN gives 3, NaN again gives 4 because NaN never equals NaN, 1.75 after NaN gives 5, and
    // 1.75 again stays at 5.
    const Step steps[] = {{0.0f, 0}, {1.5f, 1}, {1.5f, 1},  {1.75f, 2},
                          {nan, 3},  {nan, 4},  {1.75f, 5}, {1.75f, 5}};
    for (const Step& step : steps) {
        TimeCallbacks::CallAll(step.time);
        // Scene Time is not in the callbacks here, so SetValue drives it with the same time.
        scene->SetValue(step.time);
        EXPECT_EQ(globalUser->Count(MessageType::ValueChanged), step.messagesAfter) << step.time;
        EXPECT_EQ(sceneUser->Count(MessageType::ValueChanged), step.messagesAfter) << step.time;
    }
    ASSERT_FALSE(globalUser->received.empty());
    // The last message comes from the global node into the user's value slot, and that slot now
    // reads 1.75.
    EXPECT_EQ(globalUser->received.back().source, global.get());
    EXPECT_EQ(globalUser->received.back().slot, &globalUser->value);
    EXPECT_EQ(globalUser->value.GetValue(), 1.75f);
}
