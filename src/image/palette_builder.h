// The exact palette of a picture, reducing its colours first when needed.
#pragma once

#include <string_view>

#include "image/image.h"
#include "platform/console.h"

namespace kolvar {

// Builds the palette of the picture (which it may first quantise in place).
// False, after its message and the key pause, when the picture has too many
// colours. imageName is used in the messages.
bool buildPalette(RgbaImage& image, std::string_view imageName, Palette& palette, Console& console);

}  // namespace kolvar
