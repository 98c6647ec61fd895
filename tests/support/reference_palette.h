// The palette builder done the plain way: every pixel searched for in the
// palette from entry 0 upwards. Slow, but obviously right; the fast builder
// must agree with it in every result, entry and message.
#pragma once

#include <string_view>

#include "image/palette_builder.h"
#include "platform/console.h"

namespace kolvar::test {

bool referenceBuildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console,
                           const ColourReduction& reduceColours);

}  // namespace kolvar::test
