#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "image/colour_index.h"
#include "support/colour.h"

namespace kolvar::test {
namespace {

Palette paletteOf(const std::vector<Colour>& colours) {
    Palette palette;
    palette.count = static_cast<std::int32_t>(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette.red[i] = colours[i][0];
        palette.green[i] = colours[i][1];
        palette.blue[i] = colours[i][2];
        palette.alpha[i] = colours[i][3];
    }
    return palette;
}

// The encoder's rule: the first entry with the same four bytes, else count.
int linearIndex(const Palette& palette, const Colour& c) {
    for (int i = 0; i < palette.count; ++i)
        if (palette.red[i] == c[0] && palette.green[i] == c[1] && palette.blue[i] == c[2] && palette.alpha[i] == c[3])
            return i;
    return palette.count;
}

// A palette that was not built by the palette builder may repeat a colour
// or hold a transparent entry; the index must still answer like a search
// from the front.
TEST(ColourIndex, AnswersLikeASearchFromTheFrontOfThePalette) {
    std::vector<Colour> colours;
    for (int i = 0; i < 250; ++i)
        colours.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 3), 9,
                           static_cast<std::uint8_t>(1 + i % 255)});
    colours.push_back(colours[10]);    // a repeat: entry 10 must win
    colours.push_back({0, 0, 0, 0});   // transparent black
    colours.push_back({5, 5, 5, 255});
    colours.push_back({5, 5, 5, 254}); // differs in alpha only
    const Palette palette = paletteOf(colours);
    const ColourIndex index(palette);

    std::vector<Colour> probes = colours;
    probes.push_back({1, 2, 3, 4});    // absent
    probes.push_back({5, 5, 4, 255});  // absent, one byte off
    for (const Colour& c : probes) EXPECT_EQ(index.indexOf(c.data(), palette.count), linearIndex(palette, c));
    EXPECT_EQ(index.indexOf(colours[250].data(), palette.count), 10);
    EXPECT_EQ(index.find(packColour(Colour{1, 2, 3, 4}.data())), ColourIndex::kAbsent);
}

// Colours chosen to share one home slot, the last of the table, so their
// probe chain is as long as it can be and wraps around the table's end.
// (The multiplier mirrors the index's hash; with another hash the test
// still checks every lookup, only on shorter chains.)
TEST(ColourIndex, FindsEveryColourOfALongCollidingChain) {
    std::vector<std::uint32_t> colours;
    for (std::uint32_t c = 1; colours.size() < 257; ++c)
        if ((c * 2654435769u) >> 23 == 511) colours.push_back(c);
    ColourIndex index;
    for (int i = 0; i < 256; ++i) index.insert(colours[i], i);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(index.find(colours[i]), i);
    EXPECT_EQ(index.find(colours[256]), ColourIndex::kAbsent);

    index.clear();
    EXPECT_EQ(index.find(colours[0]), ColourIndex::kAbsent);
}

}  // namespace
}  // namespace kolvar::test
