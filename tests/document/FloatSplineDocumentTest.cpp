/*
 * Loads one Float Spline node through LoadDocument and checks that each component's keys come back
 * ordered by time, with keys of equal time in their JSON order. It also checks that per-key flags
 * and a slot default are carried onto the node.
 */
#include "document/DocumentTestNodes.h"
#include "nodes/FloatSplineNode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

// Components are read in number order whatever their order in the object;
// keys of equal time keep their document order.
TEST(FloatSplineDocument, KeysAreReadInComponentOrderInPassOne) {
    LogCapture capture;
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Float Spline", "id": 1,
         "noise": [{"time": 0, "value": 9, "autotangent": true, "breakpoint": false, "linear": false}],
         "base": [
            {"time": 2, "value": 20, "autotangent": false, "breakpoint": true, "linear": true},
            {"time": 1, "value": 10, "autotangent": true, "breakpoint": false, "linear": false},
            {"time": 2, "value": 21, "autotangent": true, "breakpoint": false, "linear": false}],
         "slots": {"Noise enabled": {"default": 1}}})",
                                                                  {1}));
    // Any warning or error logged while reading the spline fails here, printing its text.
    for (const LogCapture::Line& line : capture.Lines()) {
        EXPECT_EQ(line.level, LogLevel::Info) << line.text;
    }
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 1u);
    auto spline = std::dynamic_pointer_cast<FloatSplineNode>(kept[0]);
    ASSERT_TRUE(spline);
    const std::vector<SplineKey>& base = spline->GetComponent(SplineComponentNumber::Base)->GetKeys();
    ASSERT_EQ(base.size(), 3u);
    // Base lists times 2, 1, 2: once ordered, value 10 (time 1) comes first, then 20 and 21 in the
    // order they were written.
    EXPECT_EQ(base[0].value, 10.0f);
    EXPECT_EQ(base[1].value, 20.0f);
    // The key with value 20 is the one written with linear and breakpoint true; both read back as
    // 1.
    EXPECT_EQ(base[1].linear, 1);
    EXPECT_EQ(base[1].breakpoint, 1);
    EXPECT_EQ(base[2].value, 21.0f);
    EXPECT_EQ(spline->GetComponent(SplineComponentNumber::Noise)->GetKeys().size(), 1u);
    EXPECT_EQ(spline->noiseEnabled.GetValue(), 1.0f);
}
