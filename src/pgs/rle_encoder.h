// The PGS run-length code of an indexed picture.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/console.h"

namespace kolvar {

// Longest run one code can carry (a 14-bit length). Longer runs are written
// as several codes: full codes of this length first, then the remainder.
inline constexpr std::int32_t kMaxRunLength = 16383;

// Encodes the picture against its palette into bitmap: each pixel takes the
// index of the first entry with its exact R, G, B, A bytes, palette.count
// when none has them, and kTransparentIndex when its alpha is 0. Returns
// byteCount, or 0 for a picture with no rows and for one that encodes beyond
// kMaxRleBytes (after its message and the key pause). Bytes beyond the
// store are counted, never stored. Also sets usesTransparentIndex.
std::int32_t encodeRle(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap, Console& console);

}  // namespace kolvar
