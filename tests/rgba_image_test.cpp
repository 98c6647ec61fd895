#include <gtest/gtest.h>

#include "image/image.h"
#include "support/synthetic_pictures.h"

namespace kolvar {
namespace {

// Working copies are common (the quantiser and the tests rewrite pixels in
// place): a copy's rows must lead into its own pixels, never the original's.
TEST(RgbaImage, CopiesPointTheirRowsIntoTheirOwnPixels) {
    const RgbaImage original = test::makeTextLine(40, 6, test::TextStyle::Plain);
    const RgbaImage constructed(original);
    RgbaImage assigned = test::makeBlankImage(2, 2);
    assigned = original;
    for (const RgbaImage* copy : {&constructed, static_cast<const RgbaImage*>(&assigned)}) {
        ASSERT_EQ(copy->rowCount(), 6);
        EXPECT_EQ(copy->pixels, original.pixels);
        for (std::int32_t r = 0; r < copy->rowCount(); ++r)
            EXPECT_EQ(copy->row(r), copy->pixels.data() + r * 40 * 4) << r;
    }
}

}  // namespace
}  // namespace kolvar
