// Palette entries (Y, Cr, Cb, alpha) converted to RGBA as a viewer shows
// them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kolvar::inspect {

enum class ColourConversion {
    Kolvar,  // full-range BT.601, the inverse of what kolvar writes
    Bt601,   // limited-range BT.601, as players show SD video
    Bt709,   // limited-range BT.709, as players show HD and UHD video
};

std::optional<ColourConversion> colourConversionNamed(std::string_view name);

// R, G, B, A. Limited-range conversions use the fixed-point arithmetic of
// FFmpeg's PGS decoder, so its pictures can be compared pixel for pixel.
std::array<std::uint8_t, 4> toRgba(std::uint8_t y, std::uint8_t cr, std::uint8_t cb, std::uint8_t alpha,
                                   ColourConversion conversion);

}  // namespace kolvar::inspect
