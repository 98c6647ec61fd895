// Deterministic subtitle-like pictures for tests and benchmarks: lines of
// anti-aliased pseudo-text, alone or placed on a full video frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace kolvar::test {

enum class TextStyle {
    // One colour whose alpha follows the glyph coverage: at most 255
    // visible colours, so the palette needs no reduction.
    Plain,
    // A vertical colour gradient in the fill, a dark outline and soft
    // edges: far more than 256 colours, the usual case for real subtitles.
    Outlined,
    // White bold fill, a black outline and a soft black shadow below right:
    // about 500 colours, all greys and blacks at many opacities.
    Shadowed,
};

// Allocates width x height pixels and the row table; every pixel
// transparent black.
RgbaImage makeBlankImage(std::int32_t width, std::int32_t height);

// A line of pseudo-glyphs filling a width x height picture on a transparent
// background. The same arguments always give the same pixels.
RgbaImage makeTextLine(std::int32_t width, std::int32_t height, TextStyle style, std::uint32_t seed = 1);

// A frameWidth x frameHeight transparent picture with a text line of
// textWidth x textHeight centred near the bottom.
RgbaImage makeFullFrame(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t textWidth,
                        std::int32_t textHeight, TextStyle style, std::uint32_t seed = 1);

// Opaque pixels of `colours` distinct colours in a pattern that defeats
// run-length coding.
RgbaImage makeNoisePicture(std::int32_t width, std::int32_t height, std::int32_t colours);

// A gradient of 800 opaque colours in its top 20 rows above 10 transparent
// rows, 40 pixels wide: a survey that stops once the palette is full never
// meets its transparency.
RgbaImage makeGradientAboveTransparency();

// The distinct colours of pixels with alpha above 0, and whether any pixel
// is fully transparent.
std::size_t visibleColourCount(const RgbaImage& image, bool& sawTransparent);

}  // namespace kolvar::test
