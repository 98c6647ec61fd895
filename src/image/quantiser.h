// Colour reduction of a picture to at most 256 colours.
#pragma once

#include "image/image.h"
#include "platform/console.h"

namespace kolvar {

// Rewrites every pixel of the picture in place so that it holds at most 256
// distinct colours. Writes two progress lines to the console's error stream.
void quantizeImage(RgbaImage& image, Console& console);

}  // namespace kolvar
