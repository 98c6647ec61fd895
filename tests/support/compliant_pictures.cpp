/*
 * Builds synthetic subtitles for the compliant writer from rules instead of images. entryAt gives
 * each pixel's palette entry from a Content rule, and codeOf run-length codes those entries line
 * by line through putRun. compliantSubtitle then puts the code of every picture, the fixed
 * three-colour palette and the tick times into one CompliantSubtitle. Because each pixel follows
 * from its coordinates, a test knows both the exact code and every pixel a decoder should show.
 */
#include "support/compliant_pictures.h"

#include <algorithm>

#include "pgs/pgs.h"

namespace kolvar::test {

namespace {

// The run-length code's longest run (14 bits) and its short form (6 bits).
constexpr std::int32_t kLongestRun = 16383;
constexpr std::int32_t kShortRun = 63;

// Entry 0 is coded as 00 then a 6-bit run, or 00, 0x40 with the run's high bits, then the low
// byte. Other entries with runs of 1 or 2 are written as plain bytes; longer runs are 00,
// 0x80|run, entry, or 00, 0xC0 with the high bits, the low byte and the entry. Example: 100 of
// entry 2 gives 00 C0 64 02. codeOf always passes a run of at least 1, so putRun never writes 00
// 00, which ends a line.
void putRun(std::vector<std::uint8_t>& code, std::int32_t run, std::uint8_t entry) {
    if (entry == 0) {
        if (run <= kShortRun) code.insert(code.end(), {0, static_cast<std::uint8_t>(run)});
        else code.insert(code.end(), {0, static_cast<std::uint8_t>(0x40 | (run >> 8)), static_cast<std::uint8_t>(run)});
    } else if (run < 3) {
        code.insert(code.end(), static_cast<std::size_t>(run), entry);
    } else if (run <= kShortRun) {
        code.insert(code.end(), {0, static_cast<std::uint8_t>(0x80 | run), entry});
    } else {
        code.insert(code.end(), {0, static_cast<std::uint8_t>(0xC0 | (run >> 8)), static_cast<std::uint8_t>(run), entry});
    }
}

}  // namespace

std::uint8_t entryAt(Content content, std::int32_t x, std::int32_t y) {
    switch (content) {
        case Content::Solid: return 1;
        // x + y is never negative here, so the entry alternates 1, 2, 1, ... along each line and
        // shifts by one per row.
        case Content::Busy: return static_cast<std::uint8_t>(1 + (x + y) % 2);
        case Content::Pattern: break;
    }
    // Stripes are three pixels wide and move one step per row, so every line holds runs of all
    // four entries, the transparent one included.
    constexpr std::uint8_t kStripes[] = {0, 1, 2, kTransparentIndex};
    return kStripes[(x / 3 + y) % 4];
}

Palette threeColours() {
    Palette p;
    p.count = 3;
    p.red = {255, 200, 16};
    p.green = {255, 40, 16};
    p.blue = {255, 40, 160};
    p.alpha = {255, 255, 128};
    return p;
}

std::vector<std::uint8_t> codeOf(std::int32_t width, std::int32_t height, Content content) {
    std::vector<std::uint8_t> code;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width;) {
            const std::uint8_t entry = entryAt(content, x, y);
            std::int32_t run = 1;
            while (x + run < width && run < kLongestRun && entryAt(content, x + run, y) == entry) ++run;
            putRun(code, run, entry);
            x += run;
        }
        // 00 00 closes each line, including the last one.
        code.insert(code.end(), {0, 0});
    }
    return code;
}

CompliantSubtitle compliantSubtitle(std::int32_t number, std::int64_t start, std::int64_t end,
                                    const std::vector<Picture>& pictures) {
    CompliantSubtitle s;
    s.number = number;
    s.startTicks = start;
    s.endTicks = end;
    s.palette = threeColours();
    for (const Picture& p : pictures)
        s.objects.push_back({p.x, p.y, p.width, p.height, codeOf(p.width, p.height, p.content),
                             p.content == Content::Pattern});
    return s;
}

}  // namespace kolvar::test
