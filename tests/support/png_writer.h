// Writing PNG files for tests and benchmarks with libspng's encoder, in any
// colour type and bit depth, plus the means to damage them on purpose
// (cut them short, alter a chunk, forge a header).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"

namespace kolvar::test {

// PNG colour types, with their numbers from the PNG format.
enum class PngColourType : std::uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

// The tRNS chunk: alpha per palette entry for Indexed, one fully
// transparent key colour for Grey (grey) and Rgb (red, green, blue).
struct PngTransparency {
    std::vector<std::uint8_t> paletteAlpha;
    std::uint16_t grey = 0;
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

struct RawPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngColourType colourType = PngColourType::Rgba;
    std::uint8_t bitDepth = 8;
    // The rows as the PNG stores them before filtering: each row starts on
    // a byte, samples below 8 bits packed from the high bit, 16-bit samples
    // big-endian.
    std::vector<std::uint8_t> bytes;
    std::vector<std::array<std::uint8_t, 3>> palette;  // PLTE, for Indexed
    std::optional<PngTransparency> transparency;       // tRNS when present
    bool interlaced = false;                           // Adam7
};

// The complete PNG file as bytes; empty when libspng refuses the input.
std::vector<std::uint8_t> encodePng(const RawPng& png);
// An 8-bit RGBA PNG of the picture, colour bytes of transparent pixels kept.
std::vector<std::uint8_t> encodePng(const RgbaImage& image);

bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);
bool writePng(const std::string& path, const RgbaImage& image);
bool writePngRaw(const std::string& path, const RawPng& png);

// Chunk surgery. A chunk starts at its 4-byte length field.
constexpr std::size_t kNoChunk = static_cast<std::size_t>(-1);
// Offset of the first chunk of that type (e.g. "IDAT"), or kNoChunk.
std::size_t findChunk(std::span<const std::uint8_t> png, std::string_view type);
// Recomputes the CRC of the chunk at offset, after its data was altered.
void updateChunkCrc(std::vector<std::uint8_t>& png, std::size_t offset);
// Inserts a complete chunk (length, type, data, CRC) at offset.
void insertChunk(std::vector<std::uint8_t>& png, std::size_t offset, std::string_view type,
                 std::span<const std::uint8_t> data);
// A PNG signature, an IHDR claiming the given header and IEND, with no
// image data: a header of any size costs a few bytes.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height, PngColourType colourType,
                                        std::uint8_t bitDepth);

// An 8-bit RGBA PNG `width` pixels wide whose image data holds rowsHeld
// rows of transparent black while its header claims rowsClaimed rows.
std::vector<std::uint8_t> pngClaimingMoreRows(std::uint32_t width, std::uint32_t rowsHeld, std::uint32_t rowsClaimed);

}  // namespace kolvar::test
