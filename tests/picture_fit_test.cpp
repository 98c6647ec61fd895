// Fitting pictures to what decoders show best: cut to the visible pixels,
// moved inside the video, padded to the smallest object.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "image/picture_fit.h"
#include "support/synthetic_pictures.h"

namespace kolvar {
namespace {

// A picture drawn from rows of characters: '.' transparent, 'o' a faint
// pixel (alpha 1), any other letter opaque in a colour of its own.
RgbaImage drawn(const std::vector<std::string>& rows) {
    RgbaImage image = test::makeBlankImage(static_cast<std::int32_t>(rows.front().size()),
                                           static_cast<std::int32_t>(rows.size()));
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t k = 0; k < image.width; ++k) {
            const char c = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
            if (c == '.') continue;
            std::uint8_t* pixel = image.row(r) + k * 4;
            pixel[0] = static_cast<std::uint8_t>(c);
            pixel[1] = static_cast<std::uint8_t>(c * 3);
            pixel[2] = 7;
            pixel[3] = c == 'o' ? 1 : 255;
        }
    return image;
}

// The picture's rows in the same characters ('?' for a visible pixel
// that is none of the letters).
std::vector<std::string> rowsOf(const RgbaImage& image) {
    std::vector<std::string> rows;
    for (std::int32_t r = 0; r < image.height; ++r) {
        std::string row;
        for (std::int32_t k = 0; k < image.width; ++k) {
            const std::uint8_t* pixel = image.row(r) + k * 4;
            row += pixel[3] == 0 ? '.' : pixel[3] == 1 ? 'o' : static_cast<char>(pixel[0]);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(PictureFit, CropKeepsTheVisiblePixelsWhereTheyWere) {
    const struct {
        std::vector<std::string> picture;
        std::int32_t x, y;
        std::optional<PixelBox> box;
        std::vector<std::string> cropped;
    } cases[] = {
        // Margins on every side; a faint pixel counts as visible.
        {{".....", "..a..", ".o.b.", "....."}, 100, 200, PixelBox{1, 1, 3, 2}, {".a.", "o.b"}},
        // Visible pixels only in the corners: nothing to cut.
        {{"a...", "....", "...b"}, 0, 0, PixelBox{0, 0, 4, 3}, {"a...", "....", "...b"}},
        // One pixel; the left column of the widest row is found on a later row.
        {{"....", "..c.", "...."}, 5, 5, PixelBox{2, 1, 1, 1}, {"c"}},
        {{"...a", "b...", "..c."}, 0, 0, PixelBox{0, 0, 4, 3}, {"...a", "b...", "..c."}},
        // Nothing visible at all.
        {{"...", "..."}, 3, 4, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture.front());
        const RgbaImage image = drawn(c.picture);
        EXPECT_EQ(visibleBox(image), c.box);
        const std::optional<PlacedImage> cropped = cropToVisible({image, c.x, c.y});
        ASSERT_EQ(cropped.has_value(), c.box.has_value());
        if (!cropped) continue;
        EXPECT_EQ(rowsOf(cropped->image), c.cropped);
        EXPECT_EQ(cropped->x, c.x + c.box->x);
        EXPECT_EQ(cropped->y, c.y + c.box->y);
    }
}

// An exported full frame holding one line of text becomes that line, at
// its place on the video, pixel for pixel.
TEST(PictureFit, AFullFrameBecomesItsLine) {
    const RgbaImage frame = test::makeFullFrame(1920, 1080, 600, 60, test::TextStyle::Outlined, 3);
    const std::optional<PlacedImage> line = cropToVisible({frame, 0, 0});
    ASSERT_TRUE(line);
    EXPECT_LE(line->image.width, 600);
    EXPECT_LE(line->image.height, 60);
    EXPECT_GT(line->y, 900);
    for (std::int32_t r = 0; r < line->image.height; ++r)
        ASSERT_EQ(0, std::memcmp(line->image.row(r), frame.row(line->y + r) + static_cast<std::size_t>(line->x) * 4,
                                 static_cast<std::size_t>(line->image.width) * 4))
            << "row " << r;
}

TEST(PictureFit, PicturesAreMovedInsideTheVideoByAsLittleAsTheyCan) {
    const struct {
        std::int32_t x, y, width, height;
        bool fits, moved;
        std::int32_t movedX, movedY;
    } cases[] = {
        {0, 0, 100, 50, true, false, 0, 0},
        {1820, 1030, 100, 50, true, false, 1820, 1030},  // touching the corner: inside
        {1821, 1030, 100, 50, true, true, 1820, 1030},
        {1900, 1070, 100, 50, true, true, 1820, 1030},
        {-5, -7, 100, 50, true, true, 0, 0},
        {65535, 10, 100, 50, true, true, 1820, 10},
        {0, 0, 1920, 1080, true, false, 0, 0},
        {10, 0, 1921, 10, false, false, 10, 0},  // wider than the video: left alone
        {0, 5, 10, 1081, false, false, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        PlacedImage picture{test::makeBlankImage(c.width, c.height), c.x, c.y};
        bool moved = true;
        EXPECT_EQ(moveInsideVideo(picture, 1920, 1080, moved), c.fits);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(picture.x, c.movedX);
        EXPECT_EQ(picture.y, c.movedY);
        EXPECT_EQ(picture.image.width, c.width);
    }
}

// Two pictures shown together move by one shift, so that they stay apart
// as they were; a pair wider or higher than the video together is left
// alone for the caller to move each on its own.
TEST(PictureFit, PicturesShownTogetherMoveAsOne) {
    const struct {
        std::int32_t firstX, firstY, secondX, secondY;
        bool fits, moved;
        std::int32_t dx, dy;
    } cases[] = {
        {1350, 500, 1500, 500, true, false, 0, 0},
        {1350, 500, 1700, 500, true, true, -80, 0},    // the second reaches out: both move left
        {100, 1050, 100, 1075, true, true, 0, -35},    // one line below the other, both moved up
        {-250, 10, 60, 10, true, true, 250, 0},
        {0, 0, 1621, 0, false, false, 0, 0},            // 1921 wide together
        {0, -1, 1620, 1040, false, false, 0, 0},        // 1081 high together
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstX << "," << c.firstY << " and " << c.secondX << "," << c.secondY);
        PlacedImage first{test::makeBlankImage(300, 40), c.firstX, c.firstY};
        PlacedImage second{test::makeBlankImage(300, 40), c.secondX, c.secondY};
        const std::array<PlacedImage*, 2> both{&first, &second};
        bool moved = !c.moved;
        EXPECT_EQ(moveInsideVideoTogether(both, 1920, 1080, moved), c.fits);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(first.x, c.firstX + c.dx);
        EXPECT_EQ(first.y, c.firstY + c.dy);
        EXPECT_EQ(second.x, c.secondX + c.dx);
        EXPECT_EQ(second.y, c.secondY + c.dy);
    }
}

// Padding grows a small picture right and down with transparent pixels, or
// left and up against the video's edge; its pixels stay where they were.
TEST(PictureFit, SmallPicturesArePaddedInsideTheVideo) {
    const struct {
        std::vector<std::string> picture;
        std::int32_t x, y;
        std::int32_t paddedX, paddedY;
        std::vector<std::string> padded;
    } cases[] = {
        {{"ab", "cd"}, 10, 12, 10, 12, {"ab..", "cd..", "....", "...."}},
        {{"ab", "cd"}, 18, 18, 16, 16, {"....", "....", "..ab", "..cd"}},  // the video's corner
        {{"a"}, 19, 0, 16, 0, {"...a", "....", "....", "...."}},
        {{"abcde"}, 0, 19, 0, 16, {".....", ".....", ".....", "abcde"}},  // wide enough already
        {{"abcd", "efgh", "ijkl", "mnop"}, 3, 3, 3, 3, {"abcd", "efgh", "ijkl", "mnop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture.front());
        PlacedImage picture{drawn(c.picture), c.x, c.y};
        padToMinimum(picture, 4, 20, 20);
        EXPECT_EQ(picture.x, c.paddedX);
        EXPECT_EQ(picture.y, c.paddedY);
        EXPECT_EQ(rowsOf(picture.image), c.padded);
    }
}

}  // namespace
}  // namespace kolvar
