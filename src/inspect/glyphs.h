// A tiny built-in bitmap font for the numbers and times on the sheet:
// digits, ':', '.', '#', 'F' (forced) and space, 3 x 5 pixels each.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "image/image.h"

namespace kolvar::inspect {

inline constexpr std::int32_t kGlyphWidth = 3;
inline constexpr std::int32_t kGlyphHeight = 5;
// Pixels between glyphs, before scaling.
inline constexpr std::int32_t kGlyphGap = 1;

// Width in pixels of text drawn at scale.
std::int32_t textWidth(std::string_view text, std::int32_t scale);

// Draws text with its top-left corner at (x, y), each font pixel a
// scale x scale square of colour; what falls outside the picture is
// skipped. Characters the font lacks are drawn as blanks.
void drawText(RgbaImage& picture, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t scale,
              std::array<std::uint8_t, 4> colour);

}  // namespace kolvar::inspect
