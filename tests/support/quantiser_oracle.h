// The reference quantiser: a plain, step-by-step transcription of the neural
// colour quantiser with straight loops over the 256 neurons and no shortcuts.
// The product's quantiser must give exactly the same pixels.
#pragma once

#include "image/image.h"
#include "support/recording_console.h"

namespace kolvar::test {

// Rewrites the picture's pixels in place and writes the two progress lines,
// like quantizeImage.
void quantizeImageOracle(RgbaImage& image, Console& console);

}  // namespace kolvar::test
