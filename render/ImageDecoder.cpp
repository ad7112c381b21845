#include "render/ImageDecoder.h"

#include "system/Log.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Ancillary chunks (text, colour profiles, Exif) are held in memory while the
// image decodes; image data is streamed and counts against neither limit.
constexpr size_t PngChunkSizeLimit = size_t(8) << 20;
constexpr size_t PngChunkCacheLimit = size_t(64) << 20;

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

bool IsPng(std::string_view bytes) {
    return StartsWith(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8));
}

bool IsJpeg(std::string_view bytes) {
    return StartsWith(bytes, "\xff\xd8\xff");
}

// The formats other decoders would take, named so that the message says what
// the file is. Null when the first bytes match nothing known.
const char* OtherFormatName(std::string_view bytes) {
    struct Magic {
        std::string_view start;
        const char* name;
    };
    static const Magic magics[] = {
        {"GIF87a", "GIF"},
        {"GIF89a", "GIF"},
        {"BM", "BMP"},
        {"#?RADIANCE", "Radiance HDR"},
        {"#?RGBE", "Radiance HDR"},
        {"8BPS", "Photoshop (PSD)"},
        {std::string_view("II*\0", 4), "TIFF"},
        {std::string_view("MM\0*", 4), "TIFF"},
        {"qoif", "QOI"},
        {"\x53\x80\xf6\x34", "Softimage PIC"},
        {"\x76\x2f\x31\x01", "OpenEXR"},
        {"DDS ", "DDS"},
        {"\xabKTX", "KTX"},
    };
    for (const Magic& magic : magics) {
        if (StartsWith(bytes, magic.start)) {
            return magic.name;
        }
    }
    if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") {
        return "WebP";
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') {
        return "PNM (Netpbm)";
    }
    return nullptr;
}

// Checks a header's size against the limits; logs and returns false when it
// is over them or empty.
bool WithinLimits(uint64_t width, uint64_t height, const std::string& name, const char* format,
                  const ImageLimits& limits) {
    if (width == 0 || height == 0) {
        LOG_ERROR("Cannot load image %s: the %s file gives no image size (%llu x %llu pixels)", name.c_str(),
                  format, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
        return false;
    }
    // Divided rather than multiplied: limits may be set wide enough for the
    // product to wrap.
    if (width > limits.maxWidth || height > limits.maxHeight || width > limits.maxBytes / 4 / height) {
        LOG_ERROR(
            "Cannot load image %s: the %s image is %llu x %llu pixels, over the limit of %u x %u pixels "
            "and %llu bytes of pixels",
            name.c_str(), format, static_cast<unsigned long long>(width),
            static_cast<unsigned long long>(height), limits.maxWidth, limits.maxHeight,
            static_cast<unsigned long long>(limits.maxBytes));
        return false;
    }
    return true;
}

std::unique_ptr<uint8_t[]> AllocatePixels(uint64_t bytes, const std::string& name) {
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
    if (!pixels) {
        LOG_ERROR("Cannot load image %s: not enough memory for %llu bytes of pixels", name.c_str(),
                  static_cast<unsigned long long>(bytes));
    }
    return pixels;
}

struct SpngFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Reads the size from the header without touching the image data, so that
// the refusal of an oversized image names its declared size.
bool PngHeaderSize(std::string_view bytes, uint64_t& width, uint64_t& height) {
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
        return false;
    }
    auto bigEndian = [&](size_t offset) {
        uint64_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
        }
        return value;
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

std::optional<DecodedImage> DecodePng(std::string_view bytes, const std::string& name,
                                      const ImageLimits& limits) {
    std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(0));
    if (!context) {
        LOG_ERROR("Cannot load image %s: no PNG decoder", name.c_str());
        return std::nullopt;
    }
    spng_ctx* png = context.get();
    // The decoder's own limits back up the check below (and cannot exceed
    // 2^31 - 1); the chunk limits bound what ancillary chunks may allocate.
    const uint32_t maxSide = 0x7fffffff;
    spng_set_image_limits(png, std::min(limits.maxWidth, maxSide), std::min(limits.maxHeight, maxSide));
    spng_set_chunk_limits(png, PngChunkSizeLimit, PngChunkCacheLimit);
    spng_set_png_buffer(png, bytes.data(), bytes.size());

    spng_ihdr header;
    int result = spng_get_ihdr(png, &header);
    if (result == SPNG_EUSER_WIDTH || result == SPNG_EUSER_HEIGHT) {
        uint64_t width = 0;
        uint64_t height = 0;
        if (PngHeaderSize(bytes, width, height)) {
            WithinLimits(width, height, name, "PNG", limits);
        } else {
            LOG_ERROR("Cannot load image %s: the PNG image is over the limit of %u x %u pixels", name.c_str(),
                      limits.maxWidth, limits.maxHeight);
        }
        return std::nullopt;
    }
    if (result != 0) {
        LOG_ERROR("Cannot load image %s: bad PNG header: %s", name.c_str(), spng_strerror(result));
        return std::nullopt;
    }
    if (!WithinLimits(header.width, header.height, name, "PNG", limits)) {
        return std::nullopt;
    }
    size_t size = 0;
    result = spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size);
    if (result != 0 || size != uint64_t(header.width) * header.height * 4) {
        LOG_ERROR("Cannot load image %s: bad PNG header: %s", name.c_str(),
                  result != 0 ? spng_strerror(result) : "unexpected decoded size");
        return std::nullopt;
    }
    DecodedImage image;
    image.width = header.width;
    image.height = header.height;
    image.bgra = AllocatePixels(size, name);
    if (!image.bgra) {
        return std::nullopt;
    }
    // Transparency chunks become alpha; gamma is left as stored.
    result = spng_decode_image(png, image.bgra.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (result != 0) {
        LOG_ERROR("Cannot load image %s: damaged PNG data: %s", name.c_str(), spng_strerror(result));
        return std::nullopt;
    }
    uint8_t* pixel = image.bgra.get();
    for (size_t i = 0; i < size; i += 4) {
        std::swap(pixel[i], pixel[i + 2]);
    }
    return image;
}

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<DecodedImage> DecodeJpeg(std::string_view bytes, const std::string& name,
                                       const ImageLimits& limits) {
    std::unique_ptr<void, TurboJpegFree> decoder(tjInitDecompress());
    if (!decoder) {
        LOG_ERROR("Cannot load image %s: no JPEG decoder: %s", name.c_str(), tjGetErrorStr2(nullptr));
        return std::nullopt;
    }
    if (bytes.size() > 0xffffffffu) {
        LOG_ERROR("Cannot load image %s: the JPEG file is too large", name.c_str());
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
        LOG_ERROR("Cannot load image %s: bad JPEG header: %s", name.c_str(), tjGetErrorStr2(decoder.get()));
        return std::nullopt;
    }
    if (width < 0 || height < 0 || !WithinLimits(uint64_t(width), uint64_t(height), name, "JPEG", limits)) {
        return std::nullopt;
    }
    DecodedImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.bgra = AllocatePixels(uint64_t(width) * uint64_t(height) * 4, name);
    if (!image.bgra) {
        return std::nullopt;
    }
    // A progressive file can hold thousands of tiny scans that each cost a
    // pass over the whole image; the flag refuses those.
    if (tjDecompress2(decoder.get(), data, size, image.bgra.get(), width, width * 4, height, TJPF_BGRA,
                      TJFLAG_LIMITSCANS) != 0) {
        if (tjGetErrorCode(decoder.get()) != TJERR_WARNING) {
            LOG_ERROR("Cannot load image %s: damaged JPEG data: %s", name.c_str(),
                      tjGetErrorStr2(decoder.get()));
            return std::nullopt;
        }
        // Damage the decoder could work round (a truncated file, stray
        // bytes): the image is complete, parts of it may be grey.
        LOG_WARNING("Image %s: %s", name.c_str(), tjGetErrorStr2(decoder.get()));
    }
    return image;
}

} // namespace

std::optional<DecodedImage> DecodeImage(std::string_view bytes, const std::string& name,
                                        const ImageLimits& limits) {
    if (IsPng(bytes)) {
        return DecodePng(bytes, name, limits);
    }
    if (IsJpeg(bytes)) {
        return DecodeJpeg(bytes, name, limits);
    }
    if (const char* format = OtherFormatName(bytes)) {
        LOG_ERROR("Cannot load image %s: it is a %s image; only PNG and JPEG images are read", name.c_str(),
                  format);
    } else {
        LOG_ERROR("Cannot load image %s: not a PNG or JPEG image (unknown format)", name.c_str());
    }
    return std::nullopt;
}
