// A picture's palette built the simplest way, for tests and benchmarks
// that must not depend on the real palette builder.
#pragma once

#include "image/image.h"

namespace kolvar::test {

// The distinct colours of pixels with alpha above 0, in order of first
// occurrence; colours after the 256th are left out.
Palette firstSeenPalette(const RgbaImage& image);

}  // namespace kolvar::test
