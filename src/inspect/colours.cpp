/*
 * Converts palette entries from Y, Cr, Cb and alpha to RGBA by one of four named conversions, and
 * tells whether an entry lies outside the limited range. colourConversionNamed maps a name to a
 * conversion, and conversionForVideo settles Auto by video height. toRgba sends Bt601 and Bt709,
 * and an unsettled Auto as BT.709, through the fixed-point limited-range path, and Kolvar through
 * the floating-point full-range one. Alpha passes through unchanged.
 */
#include "inspect/colours.h"

#include <cmath>

namespace kolvar::inspect {

namespace {

std::uint8_t clampByte(double value) {
    // Rounds half up, then clamps to 0..255; e.g. 255.6 rounds to 256 and becomes 255, and -0.4
    // rounds to 0.
    const double rounded = std::floor(value + 0.5);
    return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// Used on the fixed-point results, which are already whole and need clamping only.
std::uint8_t clampByte(int value) { return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// Full-range BT.601: kolvar writes Y = 0.299 R + 0.587 G + 0.114 B and the
// colour differences around 128 with the same weights.
std::array<std::uint8_t, 4> fullRange601(int y, int cr, int cb, std::uint8_t alpha) {
    const double crOffset = cr - 128;
    const double cbOffset = cb - 128;
    return {clampByte(y + 1.402 * crOffset), clampByte(y - 0.344136 * cbOffset - 0.714136 * crOffset),
            clampByte(y + 1.772 * cbOffset), alpha};
}

// 10-bit fixed point, as FFmpeg converts PGS palettes.
int fixed(double x) { return static_cast<int>(x * 1024 + 0.5); }

std::array<std::uint8_t, 4> limitedRange(int y, int cr, int cb, std::uint8_t alpha, bool bt709) {
    // Half of 1 in the 10-bit fixed point, added before the final shift by 10 so results round to
    // nearest.
    constexpr int kHalf = 1 << 9;
    // Chroma spans 224 codes (16..240) and luma 219 (16..235); scaling by 255/224 and 255/219
    // stretches them over 0..255.
    constexpr double kChromaScale = 255.0 / 224.0;
    cb -= 128;
    cr -= 128;
    const double rCr = bt709 ? 1.5747 : 1.40200;
    const double gCb = bt709 ? 0.1873 : 0.34414;
    const double gCr = bt709 ? 0.4682 : 0.71414;
    const double bCb = bt709 ? 1.8556 : 1.77200;
    const int rAdd = fixed(rCr * kChromaScale) * cr + kHalf;
    const int gAdd = -fixed(gCb * kChromaScale) * cb - fixed(gCr * kChromaScale) * cr + kHalf;
    const int bAdd = fixed(bCb * kChromaScale) * cb + kHalf;
    // Worked case: Y 235 with Cr and Cb 128 gives cr = cb = 0 and luma = 219 * 1192 = 261048, plus
    // 512 is 261560, and shifting by 10 gives 255; Y 16 gives 512 >> 10 = 0. Sums below zero shift
    // to negative values that clamp to 0.
    const int luma = (y - 16) * fixed(255.0 / 219.0);
    return {clampByte((luma + rAdd) >> 10), clampByte((luma + gAdd) >> 10), clampByte((luma + bAdd) >> 10), alpha};
}

}  // namespace

namespace {

// Players show video of up to this many lines (PAL and NTSC DVD, SD
// Blu-ray) with BT.601 colours, and taller video with BT.709.
constexpr std::int32_t kMaxSdLines = 576;
// The limited range of palette entries.
constexpr int kMinLimited = 16;
constexpr int kMaxLimitedLuma = 235;
constexpr int kMaxLimitedChroma = 240;

}  // namespace

std::optional<ColourConversion> colourConversionNamed(std::string_view name) {
    if (name == "auto") return ColourConversion::Auto;
    if (name == "kolvar") return ColourConversion::Kolvar;
    if (name == "bt601") return ColourConversion::Bt601;
    if (name == "bt709") return ColourConversion::Bt709;
    return std::nullopt;
}

ColourConversion conversionForVideo(ColourConversion conversion, std::int32_t videoHeight) {
    if (conversion != ColourConversion::Auto) return conversion;
    // Exactly 576 lines still counts as SD; 720 and taller get BT.709.
    return videoHeight <= kMaxSdLines ? ColourConversion::Bt601 : ColourConversion::Bt709;
}

bool outsideLimitedRange(std::uint8_t y, std::uint8_t cr, std::uint8_t cb) {
    return y < kMinLimited || y > kMaxLimitedLuma || cr < kMinLimited || cr > kMaxLimitedChroma ||
           cb < kMinLimited || cb > kMaxLimitedChroma;
}

std::array<std::uint8_t, 4> toRgba(std::uint8_t y, std::uint8_t cr, std::uint8_t cb, std::uint8_t alpha,
                                   ColourConversion conversion) {
    // Auto lands on BT.709 here, so callers that know the video height settle it first with
    // conversionForVideo.
    switch (conversion) {
        case ColourConversion::Bt601: return limitedRange(y, cr, cb, alpha, false);
        case ColourConversion::Auto:
        case ColourConversion::Bt709: return limitedRange(y, cr, cb, alpha, true);
        case ColourConversion::Kolvar: break;
    }
    return fullRange601(y, cr, cb, alpha);
}

}  // namespace kolvar::inspect
