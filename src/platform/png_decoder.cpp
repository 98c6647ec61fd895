#include "platform/png_decoder.h"

#include <spng.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "platform/regular_file.h"

namespace kolvar {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using ContextPtr = std::unique_ptr<spng_ctx, ContextFreer>;

FilePtr openPngFile(const char* path) {
    FileDescriptor input = openRegularFile(path);
    if (!input.isOpen()) return nullptr;
    std::FILE* file = ::fdopen(input.get(), "rb");
    if (file != nullptr) input.release();  // the stream owns it now
    return FilePtr(file);
}

PngStatus headerFailure(int error) {
    switch (error) {
        case SPNG_EIO:
            return PngStatus::Unreadable;
        case SPNG_EMEM:
            return PngStatus::OutOfMemory;
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
        case SPNG_ECHUNK_LIMITS:
            return PngStatus::TooLarge;
        default:
            return PngStatus::NotPng;
    }
}

PngStatus dataFailure(int error) {
    if (error == SPNG_EMEM) return PngStatus::OutOfMemory;
    if (error == SPNG_ECHUNK_LIMITS) return PngStatus::TooLarge;
    return PngStatus::Corrupt;
}

// Nothing when the header's colour type has an alpha channel or a tRNS
// chunk precedes the image data; otherwise why the picture is refused
// (a damaged chunk before the image data included).
std::optional<PngStatus> alphaRefusal(spng_ctx* context, const spng_ihdr& header) {
    if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA)
        return std::nullopt;
    spng_trns transparency{};
    const int error = spng_get_trns(context, &transparency);
    if (error == 0) return std::nullopt;
    if (error == SPNG_ECHUNKAVAIL) return PngStatus::NoAlpha;
    return dataFailure(error);
}

void setLimits(spng_ctx* context, const PngLimits& limits) {
    // libspng takes at most 2^31 - 1 for either side.
    constexpr std::uint32_t spngMaximum = 2147483647u;
    spng_set_image_limits(context, std::min(limits.maxWidth, spngMaximum), std::min(limits.maxHeight, spngMaximum));
    spng_set_chunk_limits(context, limits.maxChunkBytes, limits.maxChunkCacheBytes);
}

PngStatus decodeInto(const char* path, const PngLimits& limits, DecodedPng& result) {
    FilePtr file = openPngFile(path);
    if (!file) return PngStatus::Unreadable;
    ContextPtr context(spng_ctx_new(0));
    if (!context) return PngStatus::OutOfMemory;
    setLimits(context.get(), limits);
    if (spng_set_png_file(context.get(), file.get()) != 0) return PngStatus::Unreadable;

    spng_ihdr header{};
    if (const int error = spng_get_ihdr(context.get(), &header); error != 0) return headerFailure(error);
    if (!pngSizeAllowed(header.width, header.height, limits)) return PngStatus::TooLarge;
    if (header.bit_depth > 8) return PngStatus::TooDeep;
    if (const std::optional<PngStatus> refusal = alphaRefusal(context.get(), header)) return *refusal;

    const std::size_t byteCount = std::size_t{header.width} * header.height * 4;
    std::size_t decodedSize = 0;
    if (const int error = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &decodedSize); error != 0)
        return dataFailure(error);
    if (decodedSize != byteCount) return PngStatus::Corrupt;

    result.rgba.resize(byteCount);
    // Straight RGBA8 with the tRNS chunk applied; no gamma, no premultiplying.
    if (const int error = spng_decode_image(context.get(), result.rgba.data(), byteCount, SPNG_FMT_RGBA8,
                                            SPNG_DECODE_TRNS);
        error != 0)
        return dataFailure(error);
    // Read on to the end chunk, so a file cut short after its image data
    // still counts as truncated.
    if (const int error = spng_decode_chunks(context.get()); error != 0) return dataFailure(error);
    result.width = header.width;
    result.height = header.height;
    return PngStatus::Decoded;
}

}  // namespace

bool pngSizeAllowed(std::uint32_t width, std::uint32_t height, const PngLimits& limits) {
    if (width > limits.maxWidth || height > limits.maxHeight) return false;
    // Compared as a pixel count, which cannot overflow 64 bits.
    return std::uint64_t{width} * height <= limits.maxBytes / 4;
}

DecodedPng decodePng(const char* path, const PngLimits& limits) {
    DecodedPng result;
    try {
        result.status = decodeInto(path, limits, result);
    } catch (const std::bad_alloc&) {
        result.status = PngStatus::OutOfMemory;
    }
    if (result.status != PngStatus::Decoded) {
        std::vector<std::uint8_t>().swap(result.rgba);
        result.width = 0;
        result.height = 0;
    }
    return result;
}

}  // namespace kolvar
