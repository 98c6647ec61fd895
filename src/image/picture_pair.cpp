#include "image/picture_pair.h"

#include <algorithm>
#include <cstring>

namespace kolvar {

namespace {

constexpr std::uint32_t kOpaque = 255;

std::int64_t rightOf(const PlacedImage& p) { return std::int64_t{p.x} + p.image.width; }
std::int64_t bottomOf(const PlacedImage& p) { return std::int64_t{p.y} + p.image.height; }

// Straight-alpha "over" of one pixel onto another, each R, G, B, A. With
// alpha on a 0-255 scale the result's alpha, times 255, is
// aboveA x 255 + belowA x (255 - aboveA); each colour is the alpha-weighted
// mean of both, rounded to nearest.
void blendPixel(const std::uint8_t* above, std::uint8_t* below) {
    const std::uint32_t aboveAlpha = above[3];
    if (aboveAlpha == kOpaque) {
        std::memcpy(below, above, 4);
        return;
    }
    if (aboveAlpha == 0) return;
    const std::uint32_t aboveWeight = aboveAlpha * kOpaque;
    const std::uint32_t belowWeight = below[3] * (kOpaque - aboveAlpha);
    const std::uint32_t total = aboveWeight + belowWeight;
    for (int c = 0; c < 3; ++c)
        below[c] = static_cast<std::uint8_t>((above[c] * aboveWeight + below[c] * belowWeight + total / 2) / total);
    below[3] = static_cast<std::uint8_t>((total + kOpaque / 2) / kOpaque);
}

// Copies the rows of source into target at column x, row y; with blend,
// each pixel is drawn over what is there.
void placeInto(RgbaImage& target, const PlacedImage& source, std::int32_t left, std::int32_t top, bool blend) {
    const RgbaImage& image = source.image;
    const auto column = static_cast<std::size_t>(source.x - left) * 4;
    for (std::int32_t r = 0; r < image.rowCount(); ++r) {
        std::uint8_t* out = target.row(source.y - top + r) + column;
        const std::uint8_t* in = image.row(r);
        if (!blend) {
            std::memcpy(out, in, static_cast<std::size_t>(image.width) * 4);
            continue;
        }
        for (std::int32_t k = 0; k < image.width; ++k) blendPixel(in + k * 4, out + k * 4);
    }
}

}  // namespace

bool rectanglesOverlap(const PlacedImage& a, const PlacedImage& b) {
    return a.x < rightOf(b) && b.x < rightOf(a) && a.y < bottomOf(b) && b.y < bottomOf(a);
}

PlacedImage drawOver(const PlacedImage& below, const PlacedImage& above) {
    PlacedImage result;
    result.x = std::min(below.x, above.x);
    result.y = std::min(below.y, above.y);
    result.image.width = static_cast<std::int32_t>(std::max(rightOf(below), rightOf(above)) - result.x);
    result.image.height = static_cast<std::int32_t>(std::max(bottomOf(below), bottomOf(above)) - result.y);
    result.image.pixels.assign(
        static_cast<std::size_t>(result.image.width) * static_cast<std::size_t>(result.image.height) * 4, 0);
    placeInto(result.image, below, result.x, result.y, false);
    placeInto(result.image, above, result.x, result.y, true);
    return result;
}

PaletteResult buildSharedPalette(RgbaImage& first, RgbaImage& second, Palette& palette, ReductionRule rule) {
    // Both pictures' pixels as the one row of one picture.
    const std::size_t firstBytes = first.pixels.size();
    RgbaImage joined;
    joined.pixels.reserve(firstBytes + second.pixels.size());
    joined.pixels = first.pixels;
    joined.pixels.insert(joined.pixels.end(), second.pixels.begin(), second.pixels.end());
    joined.width = static_cast<std::int32_t>(joined.pixels.size() / 4);
    joined.height = 1;
    PaletteResult result = buildPalette(joined, palette, rule);
    if (result.reduction) {
        std::copy_n(joined.pixels.begin(), firstBytes, first.pixels.begin());
        std::copy(joined.pixels.begin() + static_cast<std::ptrdiff_t>(firstBytes), joined.pixels.end(),
                  second.pixels.begin());
    }
    return result;
}

}  // namespace kolvar
