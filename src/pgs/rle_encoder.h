// The PGS run-length code of an indexed picture.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"

namespace kolvar {

// Longest run one code can carry (a 14-bit length). Longer runs are written
// as several codes: full codes of this length first, then the remainder.
inline constexpr std::int32_t kMaxRunLength = 16383;

enum class RleStatus {
    Encoded,   // byteCount bytes are in the store
    TooLarge,  // the code needs more than the bitmap's maxBytes (byteCount says how many)
    Empty,     // the picture has no rows
};

// Encodes the picture against its palette into bitmap: each pixel takes the
// index of the first entry with its exact R, G, B, A bytes, palette.count
// when none has them, and kTransparentIndex when its alpha is 0. Sets
// byteCount, also for a picture that encodes beyond the bitmap's maxBytes
// (bytes beyond the store are counted, never stored), and
// usesTransparentIndex.
// Prints nothing: the caller reports a refusal.
RleStatus encodeRle(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap);

}  // namespace kolvar
