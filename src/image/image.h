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
    std::vector<std::uint8_t*> rows;   // rows[r] == pixels.data() + r * width * 4

    RgbaImage() = default;
    RgbaImage(RgbaImage&&) = default;
    RgbaImage& operator=(RgbaImage&&) = default;
    // A copy owns its pixels, and its row table points into them.
    RgbaImage(const RgbaImage& other) : width(other.width), height(other.height), pixels(other.pixels) {
        fillRowTable();
    }
    RgbaImage& operator=(const RgbaImage& other) {
        if (this != &other) {
            width = other.width;
            height = other.height;
            pixels = other.pixels;
            fillRowTable();
        }
        return *this;
    }

    // Points the row table at the rows of the pixel block.
    void fillRowTable() {
        rows.resize(static_cast<std::size_t>(height));
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = pixels.data() + r * rowBytes;
    }

    // Frees the row table and then the pixel block.
    void release() {
        std::vector<std::uint8_t*>().swap(rows);
        std::vector<std::uint8_t>().swap(pixels);
        width = 0;
        height = 0;
    }
};

// The distinct visible colours of a picture in order of first occurrence.
// Entries count..255 are zero.
struct Palette {
    std::int32_t count = 0;
    std::array<std::uint8_t, 256> red{};
    std::array<std::uint8_t, 256> green{};
    std::array<std::uint8_t, 256> blue{};
    std::array<std::uint8_t, 256> alpha{};
};

}  // namespace kolvar
