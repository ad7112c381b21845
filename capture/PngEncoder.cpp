/*
 * Turns a bottom-up BGRA frame into a PNG held in memory. It first builds a top-down, 8-bit RGB
 * copy without alpha, then gives that copy to libspng. The finished file is copied out of
 * libspng's buffer into png.
 */
#include "capture/PngEncoder.h"

#include <cstdlib>
#include <memory>
#include <spng.h>

namespace {

// Frees the libspng context on every return path through the unique_ptr.
struct SpngEncoderFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

} // namespace

bool EncodePng(const uint8_t* bgraBottomUp, int width, int height, std::vector<uint8_t>& png,
               std::string& error) {
    // Cleared first, so after any failure png is empty rather than holding the previous frame.
    png.clear();
    if (width <= 0 || height <= 0) {
        error = "no image to encode";
        return false;
    }
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t y = 0; y < h; ++y) {
        // Rows are flipped: with h = 3, output row 0 comes from source row 2 and output row 2 from
        // source row 0.
        const uint8_t* source = bgraBottomUp + (h - 1 - y) * w * 4;
        uint8_t* target = rgb.data() + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            // BGRA keeps red at byte 2 and blue at byte 0; alpha at byte 3 is dropped, since the
            // header says truecolour without alpha.
            target[x * 3 + 0] = source[x * 4 + 2];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4 + 0];
        }
    }
    std::unique_ptr<spng_ctx, SpngEncoderFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        error = "no PNG encoder";
        return false;
    }
    spng_ctx* encoder = context.get();
    // The encoded file goes to a buffer inside the context instead of a stream, and
    // spng_get_png_buffer retrieves it below.
    spng_set_option(encoder, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(width);
    header.height = static_cast<uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int result = spng_set_ihdr(encoder, &header);
    if (result == 0) {
        // SPNG_ENCODE_FINALIZE writes the closing chunks, so the buffer is a complete file.
        result = spng_encode_image(encoder, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    }
    if (result != 0) {
        error = std::string("PNG encoding failed: ") + spng_strerror(result);
        return false;
    }
    size_t size = 0;
    // The buffer returned belongs to the caller, which is why it is released with std::free after
    // copying.
    void* buffer = spng_get_png_buffer(encoder, &size, &result);
    if (!buffer) {
        error = std::string("PNG encoding failed: ") + spng_strerror(result);
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    png.assign(bytes, bytes + size);
    std::free(buffer);
    return true;
}
