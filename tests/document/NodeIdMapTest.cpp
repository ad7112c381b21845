#include "document/NodeIdMap.h"
#include "graph/Node.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <vector>

// Id patterns a document may use: a dense run, negatives, large strides, the
// extremes; stored far past the reserved size, found again, and replaced.
TEST(NodeIdMap, FindsEveryIdOfEveryPatternAndReplacesRepeats) {
    std::vector<int32_t> ids = {INT32_MAX, INT32_MIN};
    for (int32_t i = 0; i < 300; ++i) {
        ids.insert(ids.end(), {i, -1 - i, i * 65536 + 7, i * 64});
    }
    NodeIdMap map;
    map.Reserve(100);
    std::map<int32_t, std::shared_ptr<Node>> expected;
    for (int32_t id : ids) {
        if (!expected.count(id)) {
            expected[id] = std::make_shared<Node>();
            map.Set(id, expected[id]);
        }
    }
    for (const auto& [id, node] : expected) {
        const std::shared_ptr<Node>* found = map.Find(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(*found, node) << id;
    }
    for (int32_t absent : {301, -302, 300 * 65536 + 7, 5 * 64 + 1}) {
        EXPECT_EQ(map.Find(absent), nullptr) << absent;
    }

    // A second node under an id replaces the first, which the map lets go.
    std::weak_ptr<Node> first = expected[64];
    expected[64] = std::make_shared<Node>();
    map.Set(64, expected[64]);
    EXPECT_EQ(*map.Find(64), expected[64]);
    EXPECT_TRUE(first.expired());
}
