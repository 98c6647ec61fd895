#include <gtest/gtest.h>

#include "image/image.h"
#include "support/synthetic_pictures.h"

namespace kolvar {
namespace {

// Working copies are common (the quantiser and the tests rewrite pixels in
// place): a copy's rows must lead into its own pixels, never the original's.
TEST(RgbaImage, CopiesPointTheirRowsIntoTheirOwnPixels) {
    const RgbaImage original = testing::makeTextLine(40, 6, testing::TextStyle::Plain);
    const RgbaImage constructed(original);
    RgbaImage assigned = testing::makeBlankImage(2, 2);
    assigned = original;
    for (const RgbaImage* copy : {&constructed, static_cast<const RgbaImage*>(&assigned)}) {
        ASSERT_EQ(copy->rows.size(), 6u);
        EXPECT_EQ(copy->pixels, original.pixels);
        for (std::size_t r = 0; r < copy->rows.size(); ++r)
            EXPECT_EQ(copy->rows[r], copy->pixels.data() + r * 40 * 4) << r;
    }
}

}  // namespace
}  // namespace kolvar
