// The PGS run-length code of an indexed picture.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/console.h"

namespace kolvar {

// Encodes the picture against its palette into bitmap. Returns byteCount,
// or 0 for a picture with no rows and for one that encodes beyond
// kMaxRleBytes (after its message and the key pause).
std::int32_t encodeRle(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap, Console& console);

}  // namespace kolvar
