/*
 * Checks that an output name's extension chooses film, PNG or JPEG images, that a malformed frame
 * placeholder gives no kind, and that ImageFileName puts the frame number in the placeholder.
 */
#include "capture/FrameOutput.h"

#include <gtest/gtest.h>

TEST(FrameOutput, TheOutputsNameDecidesItsKindAndFrameNumbersFillItsPlace) {
    EXPECT_EQ(OutputKindOf("demo.mp4"), OutputKind::Film);
    EXPECT_EQ(OutputKindOf("out/Demo.MKV"), OutputKind::Film);
    EXPECT_EQ(OutputKindOf("f%d.png"), OutputKind::PngImages);
    EXPECT_EQ(OutputKindOf("f%08d.jpg"), OutputKind::JpegImages);
    EXPECT_EQ(OutputKindOf("f%3d.jpeg"), std::nullopt);
    EXPECT_EQ(OutputKindOf("f%%d.png"), std::nullopt);
    EXPECT_EQ(OutputKindOf("100%.mp4"), std::nullopt);

    EXPECT_EQ(ImageFileName("f-%d.png", 0), "f-0.png");
    EXPECT_EQ(ImageFileName("f-%d.png", 1234), "f-1234.png");
    EXPECT_EQ(ImageFileName("dir/f-%05d.jpg", 42), "dir/f-00042.jpg");
    // A number wider than the asked width is written whole: 123456 keeps all six digits under
    // %03d.
    EXPECT_EQ(ImageFileName("%03d", 123456), "123456");
}
