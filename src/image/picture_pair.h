// Two pictures shown together: drawn into one where they overlap, or given
// one palette between them where they stand apart.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/palette_builder.h"

namespace kolvar {

// A picture and its top left corner on the video.
struct PlacedImage {
    RgbaImage image;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// True when the two pictures' rectangles share at least one pixel.
bool rectanglesOverlap(const PlacedImage& a, const PlacedImage& b);

// One picture over the rectangle both cover: `below` first, `above` drawn
// over it with straight alpha ("over", rounded to nearest); pixels neither
// covers are transparent.
PlacedImage drawOver(const PlacedImage& below, const PlacedImage& above);

// One palette for both pictures, built as buildPalette builds it for one
// picture whose pixels are those of first followed by those of second: the
// colours in order of first occurrence, and, when they do not fit
// together, one reduction over all pixels of both, written back into each.
PaletteResult buildSharedPalette(RgbaImage& first, RgbaImage& second, Palette& palette, ReductionRule rule);

}  // namespace kolvar
