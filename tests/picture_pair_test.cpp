/*
 * Tests how two placed pictures are paired: whether their rectangles touch, drawing the later over
 * the earlier into one picture that spans both, and building one palette shared by both. filled
 * makes a uniform picture at a given place and pixelAt reads one RGBA pixel back as a byte vector,
 * so that whole pixels compare in one expectation.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "image/picture_pair.h"
#include "support/synthetic_pictures.h"

namespace kolvar {
namespace {

// Every pixel of the blank picture takes the same four RGBA bytes; x and y only place it.
PlacedImage filled(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                   std::array<std::uint8_t, 4> colour) {
    PlacedImage placed{test::makeBlankImage(width, height), x, y};
    // Steps four bytes at a time, one pixel per step, through the packed RGBA buffer.
    for (std::size_t k = 0; k < placed.image.pixels.size(); k += 4)
        std::copy(colour.begin(), colour.end(), placed.image.pixels.begin() + static_cast<std::ptrdiff_t>(k));
    return placed;
}

std::vector<std::uint8_t> pixelAt(const RgbaImage& image, std::int32_t x, std::int32_t y) {
    // x and y are inside the picture, not on the video; nothing checks the range.
    const std::uint8_t* p = image.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(PicturePair, OverlapIsTouchingAtLeastOnePixel) {
    const PlacedImage a = filled(10, 10, 0, 0, {1, 1, 1, 255});
    EXPECT_TRUE(rectanglesOverlap(a, filled(1, 1, 9, 9, {1, 1, 1, 255})));
    // a covers columns 0 to 9, so a picture starting at column 10 only shares an edge and does not
    // overlap.
    EXPECT_FALSE(rectanglesOverlap(a, filled(5, 5, 10, 0, {1, 1, 1, 255})));
    EXPECT_FALSE(rectanglesOverlap(a, filled(5, 5, 0, 10, {1, 1, 1, 255})));
    // A picture placed partly at negative coordinates still overlaps where its pixels reach into
    // a, whichever argument comes first.
    EXPECT_TRUE(rectanglesOverlap(filled(5, 5, -3, -3, {1, 1, 1, 255}), a));
}

// The later picture is drawn over the earlier with straight alpha; what
// neither covers is transparent.
TEST(PicturePair, DrawsTheSecondOverTheFirst) {
    const PlacedImage below = filled(2, 2, 10, 20, {200, 0, 0, 255});
    PlacedImage above = filled(2, 2, 11, 21, {0, 0, 100, 128});
    // Byte 7 of a row is the alpha of that row's second pixel.
    above.image.row(1)[7] = 0;  // its bottom right pixel is transparent
    const PlacedImage drawn = drawOver(below, above);
    // The result spans both rectangles: x from 10 to 12 and y from 20 to 22, so 3 by 3 at the
    // lower corner of the two.
    EXPECT_EQ(drawn.x, 10);
    EXPECT_EQ(drawn.y, 20);
    ASSERT_EQ(drawn.image.width, 3);
    ASSERT_EQ(drawn.image.height, 3);
    EXPECT_EQ(pixelAt(drawn.image, 0, 0), (std::vector<std::uint8_t>{200, 0, 0, 255}));
    // 128/255 of blue over opaque red: (0 x 128 + 200 x 127) / 255 = 99.6.
    EXPECT_EQ(pixelAt(drawn.image, 1, 1), (std::vector<std::uint8_t>{100, 0, 50, 255}));
    // A pixel that only the upper picture covers keeps its colour and partial alpha unchanged.
    EXPECT_EQ(pixelAt(drawn.image, 2, 1), (std::vector<std::uint8_t>{0, 0, 100, 128}));
    EXPECT_EQ(pixelAt(drawn.image, 2, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));  // nothing over nothing
    EXPECT_EQ(pixelAt(drawn.image, 0, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // Half over half: alpha 128 + 128 x 127 / 255, white weighted 127 of 255 in it.
    const PlacedImage twice = drawOver(filled(1, 1, 0, 0, {255, 255, 255, 128}), filled(1, 1, 0, 0, {0, 0, 0, 128}));
    // White's part is 255 × 128 × 127 / 255 = 16256 over an alpha of 191.75, about 84.8, stored as
    // 85.
    EXPECT_EQ(pixelAt(twice.image, 0, 0), (std::vector<std::uint8_t>{85, 85, 85, 192}));
}

// 200 reds and 200 greens fit one palette each, not together: one
// reduction over both, and every pixel of either is then in the palette.
TEST(PicturePair, ColoursThatFitOnlyTogetherAfterOneReductionShareAPalette) {
    // Builds a 200 by 4 opaque picture whose chosen channel runs 0 to 199 along each row, so it
    // holds exactly 200 distinct colours.
    const auto steps = [](int channel) {
        RgbaImage image = test::makeBlankImage(200, 4);
        for (std::int32_t r = 0; r < 4; ++r)
            for (std::int32_t k = 0; k < 200; ++k) {
                image.row(r)[k * 4 + channel] = static_cast<std::uint8_t>(k);
                image.row(r)[k * 4 + 3] = 255;
            }
        return image;
    };
    RgbaImage reds = steps(0);
    RgbaImage greens = steps(1);
    Palette palette;
    // Reds and greens share only black, so together they hold 399 colours, more than one palette
    // holds; the result must therefore carry a reduction.
    const PaletteResult result = buildSharedPalette(reds, greens, palette, ReductionRule::Always);
    ASSERT_EQ(result.status, PaletteStatus::Built);
    EXPECT_TRUE(result.reduction.has_value());
    EXPECT_LE(palette.count, 256);
    std::set<std::uint32_t> entries;
    for (std::int32_t k = 0; k < palette.count; ++k) {
        const auto e = static_cast<std::size_t>(k);
        // Packs each entry as red, green, blue, alpha into one 32-bit key, the same packing used
        // for the pixels below.
        entries.insert(std::uint32_t{palette.red[e]} << 24 | palette.green[e] << 16 | palette.blue[e] << 8 |
                       palette.alpha[e]);
    }
    // The pictures are rewritten in place, so their pixels after the call must all be palette
    // entries.
    for (const RgbaImage* image : {&reds, &greens}) {
        ASSERT_EQ(image->width, 200);
        for (std::size_t k = 0; k < image->pixels.size(); k += 4) {
            const auto* p = image->pixels.data() + k;
            EXPECT_TRUE(entries.count(std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]));
        }
    }

    // Pictures that fit together are left as they are.
    RgbaImage few = steps(0);
    RgbaImage same = steps(0);
    const RgbaImage before = few;
    Palette shared;
    // Two copies of the same 200 colours fit one palette of 200, so nothing is reduced and the
    // pixels stay byte for byte as before.
    const PaletteResult kept = buildSharedPalette(few, same, shared, ReductionRule::Always);
    EXPECT_FALSE(kept.reduction.has_value());
    EXPECT_EQ(shared.count, 200);
    EXPECT_EQ(few.pixels, before.pixels);
}

}  // namespace
}  // namespace kolvar
