// The picture in hand and its palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvar {

// A decoded picture: four bytes per pixel in the order R, G, B, A with
// straight alpha, rows top to bottom with no gap between them.
struct RgbaImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    // Row r (0-based) of the pixel block. Computed on each call rather than
    // kept in a table, so copies and moves need no care.
    std::uint8_t* row(std::int32_t r) { return pixels.data() + rowOffset(r); }
    const std::uint8_t* row(std::int32_t r) const { return pixels.data() + rowOffset(r); }

    // The rows the pixel block really holds: height, unless the block is
    // shorter than the sizes claim (then only its whole rows).
    std::int32_t rowCount() const {
        if (width <= 0 || height <= 0) return 0;
        const std::size_t whole = pixels.size() / rowBytes();
        return whole < static_cast<std::size_t>(height) ? static_cast<std::int32_t>(whole) : height;
    }

    // Frees the pixel block.
    void release() {
        std::vector<std::uint8_t>().swap(pixels);
        width = 0;
        height = 0;
    }

private:
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 4; }
    std::size_t rowOffset(std::int32_t r) const { return static_cast<std::size_t>(r) * rowBytes(); }
};

// The most colours a palette holds: PGS palette indices are one byte.
inline constexpr std::int32_t kMaxPaletteColours = 256;

// The distinct visible colours of a picture in order of first occurrence.
// Entries from count on are zero.
struct Palette {
    std::int32_t count = 0;
    std::array<std::uint8_t, kMaxPaletteColours> red{};
    std::array<std::uint8_t, kMaxPaletteColours> green{};
    std::array<std::uint8_t, kMaxPaletteColours> blue{};
    std::array<std::uint8_t, kMaxPaletteColours> alpha{};
};

}  // namespace kolvar
