#include <gtest/gtest.h>

#include <set>

#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

std::size_t visibleColourCount(const RgbaImage& image, bool& sawTransparent) {
    std::set<std::uint32_t> colours;
    sawTransparent = false;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] == 0) {
            sawTransparent = true;
            continue;
        }
        colours.insert(image.pixels[i] | image.pixels[i + 1] << 8 | image.pixels[i + 2] << 16 |
                       static_cast<std::uint32_t>(image.pixels[i + 3]) << 24);
    }
    return colours.size();
}

// The benchmarks and the quantiser tests rely on these properties.
TEST(SyntheticPictures, TextLinesHaveTheColourCountsTheirStylePromises) {
    bool transparent = false;
    const RgbaImage plain = makeTextLine(1600, 80, TextStyle::Plain);
    const std::size_t plainColours = visibleColourCount(plain, transparent);
    EXPECT_TRUE(transparent);
    EXPECT_GT(plainColours, 100u);
    EXPECT_LE(plainColours, 255u);

    const RgbaImage outlined = makeTextLine(1600, 80, TextStyle::Outlined);
    EXPECT_GT(visibleColourCount(outlined, transparent), 256u);
    EXPECT_TRUE(transparent);

    const RgbaImage frame = makeFullFrame(1920, 1080, 1600, 80, TextStyle::Outlined);
    ASSERT_EQ(frame.rowCount(), 1080);
    EXPECT_EQ(frame.row(1079), frame.pixels.data() + 1079u * 1920 * 4);
    EXPECT_EQ(frame.pixels[3], 0);  // the top left corner stays transparent
    EXPECT_GT(visibleColourCount(frame, transparent), 256u);
}

}  // namespace
}  // namespace kolvar::test
