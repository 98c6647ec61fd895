// Pictures painted in runs of one colour, for tests that need many varied
// pictures with stretches ending at every offset.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/image.h"
#include "support/colour.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {

// Paints a width x height picture row by row in runs: each run takes its
// colour from nextColour(row), then its length from runLength() (cut at the
// row's end), in that order, so a seeded source gives the same picture.
template <typename NextColour, typename RunLength>
RgbaImage paintRuns(std::int32_t width, std::int32_t height, NextColour nextColour, RunLength runLength) {
    RgbaImage image = makeBlankImage(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width;) {
            const Colour colour = nextColour(y);
            const std::int32_t end = x + std::min(width - x, static_cast<std::int32_t>(runLength()));
            for (; x < end; ++x)
                std::copy(colour.begin(), colour.end(), image.row(y) + static_cast<std::size_t>(x) * 4);
        }
    }
    return image;
}

}  // namespace kolvar::test
