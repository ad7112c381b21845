/*
 * Builds image files as byte strings in memory for decoder tests: PNGs through libspng, baseline
 * JPEGs through libjpeg-turbo, and the chunk framing and CRC needed to hand-build PNG chunks. Both
 * encoders return an empty string when the library reports a failure, and they free all library
 * memory before returning.
 */
#include "render/TestImages.h"

#include <spng.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>

namespace TestImages {

std::string EncodePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                      const std::vector<uint8_t>& samples, const std::vector<uint8_t>& palette,
                      const std::vector<uint8_t>& paletteAlpha) {
    // The deleter frees the encoder context on every return path, including the early empty
    // returns.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_ctx* png = context.get();
    // Encoding to a buffer rather than a file is what lets spng_get_png_buffer hand the bytes back
    // below.
    spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header = {};
    header.width = width;
    header.height = height;
    header.bit_depth = static_cast<uint8_t>(bitDepth);
    header.color_type = static_cast<uint8_t>(colorType);
    spng_set_ihdr(png, &header);
    if (!palette.empty()) {
        spng_plte plte = {};
        // Trailing bytes that do not fill a triple are dropped; seven palette bytes give two
        // entries.
        plte.n_entries = static_cast<uint32_t>(palette.size() / 3);
        for (uint32_t i = 0; i < plte.n_entries; ++i) {
            plte.entries[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], 255};
        }
        spng_set_plte(png, &plte);
    }
    if (!paletteAlpha.empty()) {
        spng_trns trns = {};
        trns.n_type3_entries = static_cast<uint32_t>(paletteAlpha.size());
        for (size_t i = 0; i < paletteAlpha.size(); ++i) {
            trns.type3_alpha[i] = paletteAlpha[i];
        }
        spng_set_trns(png, &trns);
    }
    if (spng_encode_image(png, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
        return {};
    }
    size_t size = 0;
    int error = 0;
    // The buffer belongs to the caller once returned, which is why it is released with std::free
    // after copying.
    void* buffer = spng_get_png_buffer(png, &size, &error);
    if (!buffer) {
        return {};
    }
    std::string bytes(static_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& bgra) {
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The pitch is width * 4 because each BGRA pixel is four bytes; with jpeg null, tjCompress2
    // allocates the output itself.
    if (!encoder || tjCompress2(encoder.get(), bgra.data(), width, width * 4, height, TJPF_BGRA, &jpeg, &size,
                                TJSAMP_444, 100, 0) != 0) {
        // The output may already be allocated when compression fails, so it is freed here too.
        tjFree(jpeg);
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

uint32_t PngCrc(const std::string& typeAndData) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : typeAndData) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Bitwise reflected CRC: 0u - (crc & 1u) is all ones when the low bit is set and zero
            // otherwise, so the polynomial is XORed in without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xffffffffu;
}

// The length field counts only the data, while the CRC covers type plus data; PngChunk("IEND", "")
// is four zero bytes, "IEND", then the CRC of "IEND", twelve bytes in all.
std::string PngChunk(const std::string& type, const std::string& data) {
    auto bigEndian = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const std::string body = type + data;
    return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(PngCrc(body));
}

} // namespace TestImages
