// The run-length encoder written the plain way: a search of the palette for
// every pixel and the code table applied as listed. The tests hold the
// real encoder to the same bytes.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/console.h"

namespace kolvar::test {

std::int32_t encodeRleReference(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap,
                                Console& console);

}  // namespace kolvar::test
