// PNG decoding with libspng into straight-alpha RGBA8. Only PNGs that carry
// alpha information at 8 bits per sample or less are accepted: colour types
// RGBA and grey+alpha at 8 bits, and any colour type of at most 8 bits with
// a tRNS chunk. Everything else is refused with the reason, never decoded
// approximately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvar {

// Bounds checked against the PNG header before anything of the picture's
// size is allocated.
struct PngLimits {
    std::uint32_t maxWidth = 65535;             // PGS size fields are 16 bits
    std::uint32_t maxHeight = 65535;
    std::uint64_t maxBytes = 2147483647;        // width * height * 4 must fit a signed 32-bit count
    std::size_t maxChunkBytes = 64u << 20;      // one chunk, image data included
    std::size_t maxChunkCacheBytes = 64u << 20; // all ancillary chunks kept in memory together
    std::size_t maxFileBytes = 2147483647;      // the whole file, read into memory first: as large as maxBytes
};

enum class PngStatus {
    Decoded,
    Unreadable,   // cannot be opened or read (missing file, directory, no permission)
    NotPng,       // no PNG signature or no valid header
    TooDeep,      // 16 bits per sample
    NoAlpha,      // neither an alpha channel nor a tRNS chunk
    TooLarge,     // beyond the limits
    Corrupt,      // damaged or truncated after a valid header, or claiming more pixels than its data holds
    OutOfMemory,
};

struct DecodedPng {
    PngStatus status = PngStatus::Unreadable;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width * height pixels, rows top to bottom, bytes R, G, B, A with
    // straight alpha; colour bytes of transparent pixels as stored.
    std::vector<std::uint8_t> rgba;
};

// True when a picture of this size may be decoded under limits.
bool pngSizeAllowed(std::uint32_t width, std::uint32_t height, const PngLimits& limits);

// Decodes the file at path (bytes handed to the file system unchanged),
// read whole into memory first (see readRegularFile). Never throws; rgba is
// empty unless status is Decoded.
DecodedPng decodePng(const char* path, const PngLimits& limits = {});

}  // namespace kolvar
