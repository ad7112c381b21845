/*
 * Checks DecodeImage: PNGs of several colour types and bit depths, and JPEGs, must come back as
 * 8-bit BGRA pixels, top row first, with nothing logged. Malformed, refused or oversized inputs
 * must give no image and exactly one Error that names the file and the reason. Caller-supplied
 * ImageLimits on width, height and bytes must be enforced. Inputs come from the TestImages
 * encoders, hand-built PNG headers and a JPEG with an extra table spliced in, and a LogCapture
 * made per case collects whatever the decoder logs.
 */
#include "render/ImageDecoder.h"

#include "render/TestImages.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using TestImages::EncodeJpeg;
using TestImages::EncodePng;
using TestImages::PngChunk;

// The eight-byte PNG signature; every header from PngHeaderOnly starts with it, and
// signature-only.png is nothing else.
const std::string PngSignature("\x89PNG\r\n\x1a\n", 8);

std::string BigEndian32(uint32_t value) {
    // Most significant byte first, as PNG stores integers; each cast keeps only the low 8 bits of
    // its shift, so 8193 (0x2001) becomes 00 00 20 01.
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Signature, IHDR for an 8-bit RGBA image of that size, and IEND: a header
// that says everything and holds no pixels.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    // The 13 IHDR bytes are width, height, then bit depth 8, colour type 6 and three zero method
    // bytes; the explicit length 5 is needed because the literal holds NUL bytes.
    const std::string ihdr =
        BigEndian32(width) + BigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // There is no IDAT chunk, so a decoder that accepts this header finds no image data after it.
    return PngSignature + PngChunk("IHDR", ihdr) + PngChunk("IEND", "");
}

// A real JPEG with one more Huffman table in front of its own, listing 17
// codes of every length: 272 codes where a table holds at most 256.
std::string JpegWithOversizedHuffmanTable() {
    // An 8 x 8 image whose bytes are all 90, encoded normally, then searched for its first FF C4
    // (Huffman table) marker.
    std::string jpeg = EncodeJpeg(8, 8, std::vector<uint8_t>(8 * 8 * 4, 90));
    size_t table = jpeg.find("\xff\xc4");
    // An empty result makes the caller's ASSERT_FALSE fail rather than inserting at npos.
    if (table == std::string::npos) {
        return {};
    }
    // Table class and id byte 0, sixteen count bytes of 0x11 (17 codes for each length 1 to 16, 16
    // x 17 = 272), then 272 symbol bytes.
    std::string segment = std::string(1, '\x00') + std::string(16, '\x11') + std::string(272, '\x01');
    // A JPEG segment length counts its own two length bytes but not the marker: 1 + 16 + 272 + 2 =
    // 291.
    const size_t length = segment.size() + 2;
    // 291 is written high byte first: 291 >> 8 = 0x01 and 291 & 0xff = 0x23.
    std::string marker = {'\xff', '\xc4', static_cast<char>(length >> 8), static_cast<char>(length & 0xff)};
    // Inserted in front of the real table, so the oversized one is the first the decoder meets.
    jpeg.insert(table, marker + segment);
    return jpeg;
}

// The one Error the decoder logged, or "" when it logged anything else.
std::string OnlyError(const LogCapture& capture) {
    // No lines, several lines, or one line below Error all give "", so a caller's find of the
    // expected text fails and prints the empty string.
    if (capture.Lines().size() != 1 || capture.Lines()[0].level != LogLevel::Error) {
        return {};
    }
    return capture.Lines()[0].text;
}

// Field order matches the byte order of DecodedImage::bgra, so Pixels can fill a vector by memcpy;
// the defaulted == lets EXPECT_EQ compare whole vectors.
struct Pixel {
    uint8_t b, g, r, a;
    bool operator==(const Pixel&) const = default;
};

std::vector<Pixel> Pixels(const DecodedImage& image) {
    // Widens to size_t before multiplying width by height.
    std::vector<Pixel> pixels(size_t(image.width) * image.height);
    // Copies width x height x 4 bytes, which assumes bgra is packed with no padding between rows.
    std::memcpy(pixels.data(), image.bgra.get(), pixels.size() * 4);
    return pixels;
}

// Channels print as numbers, because a uint8_t would stream as a character; gtest uses this when a
// pixel comparison fails.
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ", a " << int(p.a) << ")";
}

} // namespace

TEST(ImageDecoder, PngOfEveryColourTypeBecomesBgraTopRowFirst) {
    // 16-bit samples are multiples of 257, which every 16-to-8 conversion
    // maps to the same byte.
    auto sixteen = [](std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> samples;
        for (uint8_t byte : bytes) {
            // Multiplying by 257 puts the same byte in both halves, e.g. 100 becomes 0x6464, so
            // the host byte order used by memcpy cannot change the sample.
            uint16_t value = static_cast<uint16_t>(byte * 257);
            uint8_t raw[2];
            std::memcpy(raw, &value, 2);
            samples.insert(samples.end(), raw, raw + 2);
        }
        return samples;
    };
    struct Case {
        const char* name;
        int colorType;
        int bitDepth;
        std::vector<uint8_t> samples; // 2 x 2, top row first
        std::vector<Pixel> expected;
        std::vector<uint8_t> palette = {};
        std::vector<uint8_t> paletteAlpha = {};
    };
    // Expected pixels are the samples with red and blue swapped, and alpha 255 where the colour
    // type has none. In the palette case, index 1 gives entry (40, 50, 60) with paletteAlpha[1] =
    // 255, i.e. {60, 50, 40, 255}; index 2 takes alpha 77 from paletteAlpha[2].
    const Case cases[] = {
        {"RGBA",
         6,
         8,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40},
         {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}, {30, 20, 10, 40}}},
        {"RGB",
         2,
         8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252},
         {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}, {252, 251, 250, 255}}},
        {"grey",
         0,
         8,
         {0, 85, 170, 255},
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
        {"grey and alpha",
         4,
         8,
         {10, 0, 20, 100, 30, 200, 40, 255},
         {{10, 10, 10, 0}, {20, 20, 20, 100}, {30, 30, 30, 200}, {40, 40, 40, 255}}},
        {"palette",
         3,
         8,
         {1, 0, 2, 1},
         {{60, 50, 40, 255}, {30, 20, 10, 0}, {90, 80, 70, 77}, {60, 50, 40, 255}},
         {10, 20, 30, 40, 50, 60, 70, 80, 90},
         {0, 255, 77}},
        {"16-bit RGBA",
         6,
         16,
         sixteen({255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}),
         {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}, {30, 20, 10, 40}}},
        {"16-bit grey",
         0,
         16,
         sixteen({0, 100, 200, 255}),
         {{0, 0, 0, 255}, {100, 100, 100, 255}, {200, 200, 200, 255}, {255, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png =
            EncodePng(2, 2, c.colorType, c.bitDepth, c.samples, c.palette, c.paletteAlpha);
        ASSERT_FALSE(png.empty());
        LogCapture capture;
        std::optional<DecodedImage> image = DecodeImage(png, c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(Pixels(*image), c.expected);
        // A successful decode must log nothing at all, not even a warning.
        EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST(ImageDecoder, JpegBecomesBgraTopRowFirstWithOpaqueAlpha) {
    // 16 x 16: four flat 8 x 8 blocks, so quality 100 gives the colours back
    // within rounding.
    const Pixel blocks[2][2] = {{{0, 0, 250, 255}, {0, 250, 0, 255}},
                                {{250, 0, 0, 255}, {40, 120, 200, 255}}};
    std::vector<uint8_t> bgra;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Pixel& p = blocks[y / 8][x / 8];
            bgra.insert(bgra.end(), {p.b, p.g, p.r, 0}); // alpha is not stored
        }
    }
    const std::string jpeg = EncodeJpeg(16, 16, bgra);
    ASSERT_FALSE(jpeg.empty());
    LogCapture capture;
    std::optional<DecodedImage> image = DecodeImage(jpeg, "blocks.jpg");
    ASSERT_TRUE(image);
    EXPECT_TRUE(capture.Lines().empty());
    ASSERT_EQ(image->width, 16u);
    ASSERT_EQ(image->height, 16u);
    std::vector<Pixel> pixels = Pixels(*image);
    // Steps of 5 visit x and y of 0, 5, 10 and 15, so every one of the four 8 x 8 blocks is
    // sampled.
    for (int y = 0; y < 16; y += 5) {
        for (int x = 0; x < 16; x += 5) {
            SCOPED_TRACE(testing::Message() << "x " << x << ", y " << y);
            const Pixel& got = pixels[size_t(y) * 16 + x];
            const Pixel& want = blocks[y / 8][x / 8];
            // JPEG is lossy, so each colour channel may be off by up to 3; alpha must be exactly
            // 255 whatever the input held.
            EXPECT_NEAR(got.b, want.b, 3);
            EXPECT_NEAR(got.g, want.g, 3);
            EXPECT_NEAR(got.r, want.r, 3);
            EXPECT_EQ(got.a, 255);
        }
    }
}

// Each of these once hung, crashed or overran the old decoder, or would cost
// gigabytes; now each is one Error that names the file and says why.
TEST(ImageDecoder, RefusalsAreOneErrorNamingTheFile) {
    const std::string png = EncodePng(2, 2, 6, 8, std::vector<uint8_t>(16, 7));
    ASSERT_FALSE(png.empty());
    const std::string jpeg = EncodeJpeg(16, 16, std::vector<uint8_t>(16 * 16 * 4, 99));
    ASSERT_FALSE(jpeg.empty());
    const std::string badHuffman = JpegWithOversizedHuffmanTable();
    ASSERT_FALSE(badHuffman.empty());
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // Each why string only has to appear somewhere in the Error, after the "Cannot load image
    // <name>: " prefix checked below.
    const Case cases[] = {
        {"truncated.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 64 +X 64\n\x02\x02\x00",
         "a Radiance HDR image"},
        {"old.hdr", "#?RGBE\n", "a Radiance HDR image"},
        {"deep.ppm", std::string("P6\n2 2\n65535\n\x01\x02", 15), "a PNM (Netpbm) image"},
        {"ascii.pgm", "P2\n1 1\n255\n7\n", "a PNM (Netpbm) image"},
        {"anim.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14), "a GIF image"},
        {"old.gif", "GIF87a", "a GIF image"},
        {"picture.bmp", "BM\x3a\x00", "a BMP image"},
        {"picture.tga", std::string("\x00\x00\x02\x00\x00\x00\x00\x00", 8), "unknown format"},
        {"empty.png", "", "unknown format"},
        {"huffman.jpg", badHuffman, "bad JPEG header"},
        {"huge.png", PngHeaderOnly(16384, 16384), "16384 x 16384 pixels, over the limit of 8192 x 8192"},
        {"wide.png", PngHeaderOnly(8193, 1), "8193 x 1 pixels, over the limit"},
        {"zero.png", PngHeaderOnly(0, 4), "PNG header"},
        {"signature-only.png", PngSignature, "PNG header"},
        {"truncated.png", png.substr(0, png.size() - 20), "damaged PNG data"},
        {"cut.jpg", jpeg.substr(0, 100), "JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        // A new LogCapture per case keeps each case's lines apart from the others.
        EXPECT_FALSE(DecodeImage(c.bytes, c.name));
        const std::string error = OnlyError(capture);
        EXPECT_NE(error.find(std::string("Cannot load image ") + c.name + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(ImageDecoder, LimitsAreCheckedBeforeDecoding) {
    const std::string png = EncodePng(4, 4, 6, 8, std::vector<uint8_t>(64, 1));
    const std::string jpeg = EncodeJpeg(16, 16, std::vector<uint8_t>(16 * 16 * 4, 1));
    struct Case {
        const char* name;
        const std::string& bytes;
        ImageLimits limits;
        bool decodes;
    };
    // The cases read the limits as maximum width, maximum height and maximum bytes. A 4 x 4 RGBA
    // image needs 4 x 4 x 4 = 64 bytes and a 16 x 16 one needs 1024, so the byte limits of 63 and
    // 1023 fall one byte short.
    const Case cases[] = {
        {"png within", png, {4, 4, 64}, true},
        {"png too wide", png, {3, 100, 1 << 20}, false},
        {"png too high", png, {100, 3, 1 << 20}, false},
        {"png too many bytes", png, {100, 100, 63}, false},
        {"jpeg within", jpeg, {16, 16, 1024}, true},
        {"jpeg too wide", jpeg, {15, 100, 1 << 20}, false},
        {"jpeg too many bytes", jpeg, {100, 100, 1023}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_EQ(DecodeImage(c.bytes, c.name, c.limits).has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_TRUE(capture.Lines().empty());
        } else {
            // A refusal must be a single Error that contains "over the limit".
            EXPECT_NE(OnlyError(capture).find("over the limit"), std::string::npos);
        }
    }
}
