/*
 * Draws short strings onto an RGBA picture with a fixed 3 by 5 bitmap font kept in a table.
 * drawText looks up each character's glyph, tests its fifteen bits and paints each set bit as a
 * scale by scale square through fillSquare, which clips to the picture. textWidth uses the same
 * per-glyph advance, so callers can place text before drawing it.
 */
#include "inspect/glyphs.h"

#include <cstring>

namespace kolvar::inspect {

namespace {

// Each glyph is five rows of three bits, the high bit on the left.
struct Glyph {
    char character;
    std::array<std::uint8_t, kGlyphHeight> rows;
};

constexpr std::array<Glyph, 15> kGlyphs{{
    {'0', {0b111, 0b101, 0b101, 0b101, 0b111}},
    {'1', {0b010, 0b110, 0b010, 0b010, 0b111}},
    {'2', {0b111, 0b001, 0b111, 0b100, 0b111}},
    {'3', {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', {0b101, 0b101, 0b111, 0b001, 0b001}},
    {'5', {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', {0b111, 0b100, 0b111, 0b101, 0b111}},
    {'7', {0b111, 0b001, 0b010, 0b010, 0b010}},
    {'8', {0b111, 0b101, 0b111, 0b101, 0b111}},
    {'9', {0b111, 0b101, 0b111, 0b001, 0b111}},
    {':', {0b000, 0b010, 0b000, 0b010, 0b000}},
    {'.', {0b000, 0b000, 0b000, 0b000, 0b010}},
    {'#', {0b101, 0b111, 0b101, 0b111, 0b101}},
    {'F', {0b111, 0b100, 0b110, 0b100, 0b100}},
    {' ', {0b000, 0b000, 0b000, 0b000, 0b000}},
}};

const Glyph& glyphOf(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.character == c) return g;
    // A character not in the table gets the last entry, the blank space, so it still advances the
    // pen; the space must therefore stay last.
    return kGlyphs.back();
}

void fillSquare(RgbaImage& picture, std::int32_t x, std::int32_t y, std::int32_t size,
                const std::array<std::uint8_t, 4>& colour) {
    for (std::int32_t row = y; row < y + size; ++row) {
        // Each row and column outside the picture is skipped one by one, so text partly off an
        // edge, or at a negative x or y, is clipped.
        if (row < 0 || row >= picture.height) continue;
        for (std::int32_t col = x; col < x + size; ++col) {
            if (col < 0 || col >= picture.width) continue;
            // Pixels are four bytes each, so column col starts at byte col * 4 of its row.
            std::memcpy(picture.row(row) + static_cast<std::size_t>(col) * 4, colour.data(), 4);
        }
    }
}

}  // namespace

std::int32_t textWidth(std::string_view text, std::int32_t scale) {
    if (text.empty()) return 0;
    const auto count = static_cast<std::int32_t>(text.size());
    // The gap follows every glyph but the last: "12:30" at scale 2 is (5 * (3 + 1) - 1) * 2 = 38
    // pixels.
    return (count * (kGlyphWidth + kGlyphGap) - kGlyphGap) * scale;
}

void drawText(RgbaImage& picture, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t scale,
              std::array<std::uint8_t, 4> colour) {
    for (const char c : text) {
        const Glyph& glyph = glyphOf(c);
        for (std::int32_t row = 0; row < kGlyphHeight; ++row)
            for (std::int32_t col = 0; col < kGlyphWidth; ++col)
                if ((glyph.rows[static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - col) & 1) != 0)
                    fillSquare(picture, x + col * scale, y + row * scale, scale, colour);
        // The same advance textWidth counts, so drawn text is exactly as wide as it says.
        x += (kGlyphWidth + kGlyphGap) * scale;
    }
}

}  // namespace kolvar::inspect
