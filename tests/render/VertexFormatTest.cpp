/*
 * Checks that a VertexFormat built from a usage bit mask keeps the mask, lists one attribute for
 * each set bit among the low four in ascending usage order, packs them back to back, and points
 * each byUsage slot at its attribute. It also checks that three shared formats already exist when
 * tests run.
 */
#include "render/VertexFormat.h"

#include <gtest/gtest.h>

#include <vector>

TEST(VertexFormat, AttributesArePackedInUsageOrder) {
    struct Case {
        int mask;
        int stride;
        std::vector<int> usages;
        std::vector<int> offsets;
    };
    // Mask 10 sets bits 1 and 3: usage 1 takes 8 bytes at offset 0 and usage 3 takes 12 bytes at
    // offset 8, so the stride is 20.
    const Case cases[] = {
        {0, 0, {}, {}},           {15, 44, {0, 1, 2, 3}, {0, 12, 20, 32}},
        {5, 24, {0, 2}, {0, 12}}, {3, 20, {0, 1}, {0, 12}},
        {10, 20, {1, 3}, {0, 8}}, {1 | 16 | 64, 12, {0}, {0}}, // bits above 3 add nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        VertexFormat format(c.mask);
        EXPECT_EQ(format.mask, c.mask);
        EXPECT_EQ(format.stride, c.stride);
        ASSERT_EQ(format.attributes.size(), c.usages.size());
        for (size_t i = 0; i < c.usages.size(); ++i) {
            EXPECT_EQ(format.attributes[i].usage, c.usages[i]);
            EXPECT_EQ(format.attributes[i].offset, c.offsets[i]);
            EXPECT_EQ(format.attributes[i].size, c.usages[i] == 1 ? 8 : 12);
            EXPECT_EQ(format.byUsage[c.usages[i]], &format.attributes[i]);
        }
        for (int usage = 0; usage < VertexUsageCount; ++usage) {
            // A usage whose bit is clear must leave its byUsage slot null.
            EXPECT_EQ(format.byUsage[usage] != nullptr, (c.mask & (1 << usage)) != 0);
        }
    }
}

TEST(VertexFormat, SharedFormatsExistBeforeMain) {
    ASSERT_NE(FullVertexFormat, nullptr);
    ASSERT_NE(PositionNormalVertexFormat, nullptr);
    ASSERT_NE(PositionTexCoordVertexFormat, nullptr);
    EXPECT_EQ(FullVertexFormat->mask, 15);
    EXPECT_EQ(PositionNormalVertexFormat->mask, 5);
    EXPECT_EQ(PositionTexCoordVertexFormat->mask, 3);
}
