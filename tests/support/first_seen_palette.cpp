/*
 * Builds a palette by scanning RGBA pixels in order. Each new exact R, G, B, A value among pixels
 * that are not fully transparent is appended, up to 256 entries. A hash set of packed colours
 * detects repeats.
 */
#include "support/first_seen_palette.h"

#include <cstdint>
#include <unordered_set>

namespace kolvar::test {

Palette firstSeenPalette(const RgbaImage& image) {
    Palette palette;
    std::unordered_set<std::uint32_t> seen;
    // The bound i + 3 < size ignores any trailing partial pixel, and the loop stops once 256
    // entries are taken.
    for (std::size_t i = 0; i + 3 < image.pixels.size() && palette.count < 256; i += 4) {
        const std::uint8_t* p = image.pixels.data() + i;
        if (p[3] == 0) continue;
        // The alpha byte is cast before the shift by 24, since a promoted int shifted left by 24
        // overflows for alpha of 128 or more.
        const std::uint32_t colour = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        // insert reports false for a colour already seen, so each colour keeps the entry of its
        // first pixel.
        if (!seen.insert(colour).second) continue;
        const auto e = static_cast<std::size_t>(palette.count++);
        palette.red[e] = p[0];
        palette.green[e] = p[1];
        palette.blue[e] = p[2];
        palette.alpha[e] = p[3];
    }
    return palette;
}

}  // namespace kolvar::test
