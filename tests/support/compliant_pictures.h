// Subtitles for the compliant writer, made without pictures: each picture
// is drawn from palette entries by a rule, so that its code and every
// pixel a decoder should show are known.
#pragma once

#include <cstdint>
#include <vector>

#include "pgs/compliant_writer.h"

namespace kolvar::test {

enum class Content {
    Solid,    // entry 1 everywhere: a few bytes a line
    Busy,     // entries 1 and 2 changing at every pixel: a byte a pixel, the most code
    Pattern,  // entries 0, 1, 2 and the transparent 255 in diagonal stripes
};

struct Picture {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Content content = Content::Solid;
};

// The palette entry at a pixel of a picture.
std::uint8_t entryAt(Content content, std::int32_t x, std::int32_t y);

// Three visible colours (white, red, a half-transparent blue).
Palette threeColours();

std::vector<std::uint8_t> codeOf(std::int32_t width, std::int32_t height, Content content);

CompliantSubtitle compliantSubtitle(std::int32_t number, std::int64_t start, std::int64_t end,
                                    const std::vector<Picture>& pictures);

}  // namespace kolvar::test
