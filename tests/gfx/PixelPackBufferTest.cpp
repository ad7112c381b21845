/*
 * Checks PixelPackBuffer against the device's direct BGRA read-back of the same texture. Gradient
 * fills a texture with bytes that vary from one index to the next. Each test gets the expected
 * bytes through TheDevice->ReadTextureBGRA, then reads the same texture through a buffer's
 * ReadTexture, Map and Unmap. The tests cover reuse after Unmap, the path with the framebuffer
 * quirk switched off, and the reads a buffer must refuse, each of which logs one line.
 */
#include "gfx/PixelPackBuffer.h"

#include "gfx/DriverQuirks.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::shared_ptr<Texture> Gradient(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The byte pattern changes at every index and wraps through the uint8_t cast; for example,
        // i = 13 gives 91 + 1 = 92. A swapped channel or row therefore shows up in the comparison.
        pixels[i] = static_cast<uint8_t>(i * 7 + i / 13);
    }
    return TheDevice->CreateTexture(width, height, TextureFormat::RGBA8, pixels.data(), false, false, false);
}

} // namespace

// The bytes mapped a read later are those a direct read-back gives: BGRA,
// bottom row first, packed even for a width that is not a multiple of 4.
TEST(PixelPackBuffer, MapsWhatADirectReadGives) {
    REQUIRE_DEVICE();
    constexpr int Width = 13;
    constexpr int Height = 7;
    std::shared_ptr<Texture> texture = Gradient(Width, Height);
    std::vector<uint8_t> expected(Width * Height * 4);
    ASSERT_TRUE(TheDevice->ReadTextureBGRA(*texture, expected.data(), expected.size()));

    PixelPackBuffer buffer(expected.size());
    // The second round reads into the same buffer after Unmap, which must leave the buffer ready
    // for another read.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first read" : "the buffer again, after Unmap");
        ASSERT_TRUE(buffer.ReadTexture(*texture));
        const uint8_t* mapped = buffer.Map();
        ASSERT_NE(mapped, nullptr);
        EXPECT_TRUE(buffer.IsMapped());
        EXPECT_EQ(std::memcmp(mapped, expected.data(), expected.size()), 0);
        buffer.Unmap();
        EXPECT_FALSE(buffer.IsMapped());
    }
}

// Without the driver work-around the buffer reads the texture image
// directly: slower on Mesa, the same bytes.
TEST(PixelPackBuffer, ThePlainReadPathMapsTheSameBytes) {
    REQUIRE_DEVICE();
    constexpr int Width = 13;
    constexpr int Height = 7;
    std::shared_ptr<Texture> texture = Gradient(Width, Height);
    std::vector<uint8_t> expected(Width * Height * 4);
    ASSERT_TRUE(TheDevice->ReadTextureBGRA(*texture, expected.data(), expected.size()));

    // TheDriverQuirks is global, so the copy is put back before any ASSERT can return early and
    // later tests see the driver's own setting.
    const DriverQuirks quirks = TheDriverQuirks;
    TheDriverQuirks.packReadsThroughFrameBuffer = false;
    PixelPackBuffer buffer(expected.size());
    const bool read = buffer.ReadTexture(*texture);
    TheDriverQuirks = quirks;
    ASSERT_TRUE(read);
    const uint8_t* mapped = buffer.Map();
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, expected.data(), expected.size()), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PixelPackBuffer, RefusesReadsThatDoNotFit) {
    REQUIRE_DEVICE();
    std::shared_ptr<Texture> texture = Gradient(8, 8);
    std::shared_ptr<Texture> multisampled =
        TheDevice->CreateTexture(8, 8, TextureFormat::RGBA8, nullptr, true, false, false);
    // These sizes are set against the 8 by 8 RGBA8 texture's 256 bytes: one byte short, exactly
    // enough, and empty.
    PixelPackBuffer small(8 * 8 * 4 - 1);
    PixelPackBuffer fits(8 * 8 * 4);
    PixelPackBuffer none(0);
    LogCapture log;
    EXPECT_FALSE(small.ReadTexture(*texture));
    EXPECT_FALSE(none.ReadTexture(*texture));
    EXPECT_EQ(none.Map(), nullptr);
    EXPECT_FALSE(fits.ReadTexture(*multisampled));
    ASSERT_TRUE(fits.ReadTexture(*texture));
    ASSERT_NE(fits.Map(), nullptr);
    EXPECT_FALSE(fits.ReadTexture(*texture)) << "a mapped buffer takes no read";
    // Four refusals give four lines: the short buffer, the empty one, the multisampled source and
    // the mapped buffer. Map on the empty buffer adds no line.
    EXPECT_EQ(log.Count("Cannot read back"), 4u);
    EXPECT_EQ(log.Lines().size(), 4u);
}
