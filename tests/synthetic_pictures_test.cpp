#include <gtest/gtest.h>

#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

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

    // Realistic subtitle text: about 500 colours, so it needs reduction.
    const std::size_t shadowedColours = visibleColourCount(makeTextLine(800, 120, TextStyle::Shadowed), transparent);
    EXPECT_TRUE(transparent);
    EXPECT_GT(shadowedColours, 400u);
    EXPECT_LT(shadowedColours, 600u);

    const RgbaImage frame = makeFullFrame(1920, 1080, 1600, 80, TextStyle::Outlined);
    ASSERT_EQ(frame.rowCount(), 1080);
    EXPECT_EQ(frame.row(1079), frame.pixels.data() + 1079u * 1920 * 4);
    EXPECT_EQ(frame.pixels[3], 0);  // the top left corner stays transparent
    EXPECT_GT(visibleColourCount(frame, transparent), 256u);
}

}  // namespace
}  // namespace kolvar::test
