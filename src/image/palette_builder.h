// The exact palette of a picture, reducing its colours first when needed.
#pragma once

#include <functional>
#include <string_view>

#include "image/image.h"
#include "image/quantiser.h"
#include "platform/console.h"

namespace kolvar {

// The step that rewrites a picture with fewer colours (quantizeImage).
using ColourReduction = std::function<QuantiserReport(RgbaImage&)>;

// Builds the palette of the picture (which it may first quantise in place).
// False, after its message and the key pause, when the picture has too many
// colours. imageName is used in the messages.
bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console);

// The same with the colour reduction step given, so that it can be watched
// or replaced. It is called at most once.
bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console,
                  const ColourReduction& reduceColours);

}  // namespace kolvar
