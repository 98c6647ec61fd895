// Palette entries (Y, Cr, Cb, alpha) converted to RGBA as a viewer shows
// them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kolvar::inspect {

enum class ColourConversion {
    Auto,    // as players choose: BT.601 for SD video (up to 576 lines), BT.709 above
    Kolvar,  // full-range BT.601, the inverse of what kolvar writes by default
    Bt601,   // limited-range BT.601, as players show SD video
    Bt709,   // limited-range BT.709, as players show HD and UHD video
};

std::optional<ColourConversion> colourConversionNamed(std::string_view name);

// The conversion to use for a video of that height: Auto decided, the
// others as they are.
ColourConversion conversionForVideo(ColourConversion conversion, std::int32_t videoHeight);

// Whether a palette entry lies outside the limited range players expect
// (Y 16-235, Cb and Cr 16-240), as full-range palettes' entries often do.
bool outsideLimitedRange(std::uint8_t y, std::uint8_t cr, std::uint8_t cb);

// R, G, B, A. Limited-range conversions use the fixed-point arithmetic of
// FFmpeg's PGS decoder, so its pictures can be compared pixel for pixel.
// Auto is taken as for HD video.
std::array<std::uint8_t, 4> toRgba(std::uint8_t y, std::uint8_t cr, std::uint8_t cb, std::uint8_t alpha,
                                   ColourConversion conversion);

}  // namespace kolvar::inspect
