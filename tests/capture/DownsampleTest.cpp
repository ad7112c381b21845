#include "capture/Downsample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(Downsample, EachPixelIsTheRoundedMeanOfItsBlock) {
    // 4 x 2 pixels filtered by 2 to 2 x 1; rows bottom-up stay so.
    const std::vector<uint8_t> source = {
        0,   0,   0,   0,   255, 255, 255, 255, 10, 20, 30, 40, 10, 20, 30, 40, // bottom row
        255, 255, 255, 255, 255, 255, 255, 255, 11, 20, 30, 40, 10, 21, 30, 40, // top row
    };
    std::vector<uint8_t> target;
    DownsampleBox(source, 2, 1, 2, target);
    const std::vector<uint8_t> expected = {191, 191, 191, 191, 10, 20, 30, 40};
    EXPECT_EQ(target, expected);
    // 10, 10, 11, 10: 41 / 4 = 10.25 rounds to 10; 20, 20, 20, 21 likewise.

    std::vector<uint8_t> copy;
    DownsampleBox(source, 4, 2, 1, copy);
    EXPECT_EQ(copy, source);

    // Halves round up: 0 and 1 twice make 0.5.
    const std::vector<uint8_t> half = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    DownsampleBox(half, 1, 1, 2, target);
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 1, 1, 1}));
}
