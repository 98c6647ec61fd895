#include "platform/png_decoder.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/regular_file.h"

namespace kolvar {

namespace {

struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using ContextPtr = std::unique_ptr<spng_ctx, ContextFreer>;

PngStatus readFailure(FileReadStatus status) {
    if (status == FileReadStatus::TooLarge) return PngStatus::TooLarge;
    if (status == FileReadStatus::OutOfMemory) return PngStatus::OutOfMemory;
    return PngStatus::Unreadable;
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

// False when libspng refuses a limit: nothing may be decoded unbounded.
bool setLimits(spng_ctx* context, const PngLimits& limits) {
    // libspng takes at most 2^31 - 1 for either side.
    constexpr std::uint32_t spngMaximum = 2147483647u;
    return spng_set_image_limits(context, std::min(limits.maxWidth, spngMaximum),
                                 std::min(limits.maxHeight, spngMaximum)) == 0 &&
           spng_set_chunk_limits(context, limits.maxChunkBytes, limits.maxChunkCacheBytes) == 0;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The bytes of compressed image data the file holds: the lengths of its
// IDAT chunks, each cut to what the file still has after its header, read
// from the chunk headers alone. Stops at IEND, at the end of the file and
// at a length no chunk can have.
std::uint64_t imageDataBytes(const std::vector<std::uint8_t>& file) {
    constexpr std::size_t kSignatureBytes = 8;
    constexpr std::size_t kChunkHeadBytes = 8;
    constexpr std::uint32_t kMaxChunkLength = 2147483647u;  // the PNG format's own bound
    const std::uint64_t fileBytes = file.size();
    std::uint64_t total = 0;
    std::uint64_t head = kSignatureBytes;
    while (head + kChunkHeadBytes <= fileBytes) {
        const unsigned char* chunk = file.data() + head;
        const std::uint32_t length = bigEndian32(chunk);
        const std::uint64_t dataStart = head + kChunkHeadBytes;
        if (length > kMaxChunkLength || std::memcmp(chunk + 4, "IEND", 4) == 0) break;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) total += std::min<std::uint64_t>(length, fileBytes - dataStart);
        head = dataStart + length + 4;  // past the data and its CRC
    }
    return total;
}

// Deflate's densest code spends two bits on 258 bytes (a longest match at
// distance one), so no compressed byte yields more than 1032.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// The least the decompressor must deliver for this header: one filter byte
// and the packed samples of every row. An interlaced picture needs more.
std::uint64_t filteredImageBytes(const spng_ihdr& header) {
    std::uint64_t channels = 1;
    if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR) channels = 3;
    if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) channels = 2;
    if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) channels = 4;
    const std::uint64_t rowBits = std::uint64_t{header.width} * channels * header.bit_depth;
    return std::uint64_t{header.height} * (1 + (rowBits + 7) / 8);
}

// True when the file's compressed data cannot hold the picture its header
// claims: the picture is damaged, and nothing of its size is allocated.
bool claimsMoreThanItHolds(const spng_ihdr& header, std::uint64_t compressedBytes) {
    return filteredImageBytes(header) > compressedBytes * kMaxInflateRatio;
}

PngStatus decodeInto(const char* path, const PngLimits& limits, DecodedPng& result) {
    const FileContents file = readRegularFile(path, limits.maxFileBytes);
    if (file.status != FileReadStatus::Read) return readFailure(file.status);
    const std::uint64_t compressedBytes = imageDataBytes(file.bytes);
    // zlib's Adler-32 of the inflated data is not checked: each image data
    // chunk's CRC, which libspng checks, already guards the same bytes, and
    // the sum costs a tenth of a film's run. A chunk damaged on disk or in
    // transit still fails its CRC.
    ContextPtr context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!context) return PngStatus::OutOfMemory;
    if (!setLimits(context.get(), limits)) return PngStatus::TooLarge;
    if (spng_set_png_buffer(context.get(), file.bytes.data(), file.bytes.size()) != 0) return PngStatus::Unreadable;

    spng_ihdr header{};
    if (const int error = spng_get_ihdr(context.get(), &header); error != 0) return headerFailure(error);
    if (!pngSizeAllowed(header.width, header.height, limits)) return PngStatus::TooLarge;
    if (header.bit_depth > 8) return PngStatus::TooDeep;
    if (const std::optional<PngStatus> refusal = alphaRefusal(context.get(), header)) return *refusal;
    if (claimsMoreThanItHolds(header, compressedBytes)) return PngStatus::Corrupt;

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
