// The pictures kolvar-inspect draws: every subtitle of a kolvar film as
// kolvar encoded it, PNG files that read back as written, and the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/colours.h"
#include "inspect/contact_sheet.h"
#include "inspect/glyphs.h"
#include "inspect/inspection.h"
#include "inspect/picture_folder.h"
#include "inspect/png_file.h"
#include "pgs/display_set_writer.h"
#include "platform/png_decoder.h"
#include "support/pgs_film.h"
#include "support/png_reader.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

using inspect::ColourConversion;

// The picture the inspector should show for a subtitle: each pixel's
// palette entry as kolvar writes it, converted back to RGBA.
RgbaImage expectedPicture(const FilmSubtitle& s) {
    // Starts from a copy of the source picture so its size carries over, then overwrites every
    // pixel: pixel p takes its four bytes at offset p * 4 from indices[p], the palette entry
    // kolvar chose for it.
    RgbaImage expected = s.picture;
    for (std::size_t p = 0; p < s.indices.size(); ++p) {
        std::uint8_t* pixel = expected.pixels.data() + p * 4;
        const std::uint8_t index = s.indices[p];
        const auto e = static_cast<std::size_t>(index);
        // Index 255 means transparent only while the palette holds fewer than 256 colours; with
        // 240 colours, say, a pixel of index 255 gets alpha 0 and the colour Y 16, Cr 128, Cb 128
        // instead of a lookup of slot 255.
        const bool transparent = index == 255 && s.palette.count < 256;
        const YCrCb entry =
            transparent ? YCrCb{16, 128, 128} : toYCrCb(s.palette.red[e], s.palette.green[e], s.palette.blue[e]);
        // The RGB entry goes to YCrCb and back through the Kolvar conversion, so the expected
        // bytes carry the same rounding the stream holds, not the colours first drawn.
        const auto rgba = inspect::toRgba(entry.y, entry.cr, entry.cb, transparent ? 0 : s.palette.alpha[e],
                                          ColourConversion::Kolvar);
        std::copy(rgba.begin(), rgba.end(), pixel);
    }
    return expected;
}

// Thirty subtitles must yield no error, a summary of 30 shown with 5 of them forced, and one
// picture per subtitle whose pixels match what expectedPicture derives for it.
TEST(InspectPictures, EverySubtitleOfAFilmIsDrawnAsEncoded) {
    const Film film = makeFilm(30);
    std::vector<RgbaImage> pictures;
    std::vector<std::size_t> sets;
    // Captures both vectors by reference; inspectStream calls it for each display set it draws.
    const inspect::PictureSink sink = [&](const inspect::DisplaySetRecord& record, const RgbaImage& picture) {
        sets.push_back(record.number);
        pictures.push_back(picture);
    };
    inspect::InspectOptions options;
    options.colours = ColourConversion::Kolvar;
    const auto inspection = inspect::inspectStream(film.stream, options, &sink);
    EXPECT_EQ(inspection.findings.count(inspect::Severity::Error), 0u);
    EXPECT_EQ(inspection.summary.shown, 30u);
    EXPECT_EQ(inspection.summary.forced, 5u);
    ASSERT_EQ(pictures.size(), film.subtitles.size());
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        // Each subtitle is a show set followed by a clear set, so pictures come only from odd
        // sets: k = 0 is set 1, k = 1 is set 3.
        EXPECT_EQ(sets[k], 2 * k + 1);
        EXPECT_EQ(pictures[k].width, film.subtitles[k].picture.width) << k;
        EXPECT_EQ(pictures[k].pixels, expectedPicture(film.subtitles[k]).pixels) << k;
    }
}

// Samples every fifth level of each channel from 0 to 255, 52 levels and so 140608 colours, each
// sent to YCrCb and back at full alpha.
TEST(InspectPictures, KolvarColoursComeBackWithinThreeLevels) {
    int worst = 0;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                const YCrCb e =
                    toYCrCb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
                const auto back = inspect::toRgba(e.y, e.cr, e.cb, 255, ColourConversion::Kolvar);
                // Keeps the largest gap between any colour channel and its original; alpha is not
                // compared.
                worst = std::max({worst, std::abs(back[0] - r), std::abs(back[1] - g), std::abs(back[2] - b)});
            }
    EXPECT_LE(worst, 3);  // the writer truncates each of Y, Cr and Cb
}

TEST(InspectPictures, PngFilesReadBackAsWritten) {
    TempDir dir;
    const RgbaImage picture = makeTextLine(333, 41, TextStyle::Outlined, 9);
    // writeRgbaPng returns whether the file was written; the platform decoder must then see the
    // same size and every RGBA byte unchanged.
    ASSERT_TRUE(inspect::writeRgbaPng(dir.file("line.png"), picture));
    const DecodedPng decoded = decodePng(dir.file("line.png").c_str());
    ASSERT_EQ(decoded.status, PngStatus::Decoded);
    EXPECT_EQ(decoded.width, 333u);
    EXPECT_EQ(decoded.height, 41u);
    EXPECT_EQ(decoded.rgba, picture.pixels);
    // A folder that does not exist is not created: the write returns false.
    EXPECT_FALSE(inspect::writeRgbaPng(dir.file("missing/line.png"), picture));
}

TEST(InspectPictures, AFolderThatFailsIsLeftAsItWas) {
    TempDir dir;
    const std::string folder = dir.file("pictures");
    std::filesystem::create_directories(folder);
    dir.write("pictures/0001.png", "earlier");
    dir.write("pictures/0002.png", "earlier");
    {
        inspect::PictureFolder pictures(folder);
        EXPECT_TRUE(pictures.add(90000, makeTextLine(40, 10, TextStyle::Plain, 1)));
        EXPECT_FALSE(pictures.add(0, RgbaImage{}));  // cannot be encoded
        // Once one picture has failed, later ones are refused too, even a picture that would
        // encode.
        EXPECT_FALSE(pictures.add(180000, makeTextLine(40, 10, TextStyle::Plain, 2)));
        // publish then refuses, and reason() gives the encoder failure as its cause.
        EXPECT_FALSE(pictures.publish());
        EXPECT_EQ(pictures.reason(), "the PNG encoder failed");
    }
    // The folder object has gone out of scope here, so whatever it does when destroyed has
    // happened: only the two earlier files remain, 0001.png still holding its earlier text.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0001.png", "0002.png"}));
    EXPECT_EQ(readFile(folder + "/0001.png"), "earlier");

    // A folder left before publishing (a run cut short) keeps no staged picture.
    {
        // The folder cut does not exist beforehand; afterwards it must exist, since is_empty
        // throws on a missing path, yet hold nothing.
        inspect::PictureFolder pictures(dir.file("cut"));
        EXPECT_TRUE(pictures.add(90000, makeTextLine(40, 10, TextStyle::Plain, 1)));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("cut")));
}

TEST(InspectPictures, GlyphsDrawTheirPixels) {
    RgbaImage canvas = makeBlankImage(8, 5);
    // Draws "1:" at scale 1 in opaque red from the top-left corner; each pixel then maps to '#'
    // where its alpha is not zero.
    inspect::drawText(canvas, 0, 0, "1:", 1, {255, 0, 0, 255});
    std::string drawn;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) drawn += canvas.row(y)[x * 4 + 3] != 0 ? '#' : '.';
        drawn += '\n';
    }
    EXPECT_EQ(drawn,
              ".#......\n"
              "##...#..\n"
              ".#......\n"
              ".#...#..\n"
              "###.....\n");
    // Both widths fit four columns a character less the last gap, times the scale: (2 * 4 - 1) * 1
    // = 7 and (15 * 4 - 1) * 2 = 118.
    EXPECT_EQ(inspect::textWidth("1:", 1), 7);
    EXPECT_EQ(inspect::textWidth("#12 0:00:01.000", 2), 118);
}

TEST(InspectPictures, ThumbnailsShrinkByWholeFactorsOverACheckerboard) {
    RgbaImage picture = makeBlankImage(960, 10);
    for (std::size_t x = 0; x < 3; ++x) {
        std::uint8_t* p = picture.row(0) + x * 4;
        p[0] = p[1] = p[2] = p[3] = 255;  // opaque white
    }
    // Shrinks by the smallest whole factor that fits 464 x 160: halving leaves 480 columns, too
    // wide, so the factor is 3, giving 960 / 3 = 320 and 10 rows rounded up to 4.
    const RgbaImage thumbnail = inspect::thumbnailOf(picture, 464, 160);
    EXPECT_EQ(thumbnail.width, 320);
    EXPECT_EQ(thumbnail.height, 4);
    const std::uint8_t* first = thumbnail.row(0);
    // Three white pixels and six over the light grey 0x9A, averaged.
    EXPECT_EQ(first[0], (3 * 255 + 6 * 0x9A + 4) / 9);
    // Transparent pixels are averaged over the opaque checkerboard, so the thumbnail is fully
    // opaque.
    EXPECT_EQ(first[3], 255);
    const std::uint8_t* dark = thumbnail.row(0) + 8 * 4;  // the next checker square
    EXPECT_EQ(dark[0], 0x66);
}

// Cells are added out of time order as 5, 1, 3, 2, 4, with only subtitle 2 flagged; the sheet must
// sort them by time so cell n - 1 shows subtitle n.
TEST(InspectPictures, SheetHoldsEveryCellInNumberOrder) {
    TempDir dir;
    inspect::ContactSheet sheet;
    for (std::size_t n : {5u, 1u, 3u, 2u, 4u})
        sheet.add(static_cast<std::uint32_t>(n * 90000), n == 2,
                  makeTextLine(600, 60, TextStyle::Plain, static_cast<std::uint32_t>(n)));
    ASSERT_TRUE(sheet.write(dir.file("sheet.png")));
    const RgbaPng decoded = readPngAsRgba(dir.file("sheet.png"));
    ASSERT_TRUE(decoded.read);
    // Four cells a row, 480 wide; two rows of label, picture (600 x 60
    // shrunk by 2) and padding under a top padding.
    EXPECT_EQ(decoded.width, 4u * 480);
    // 8 + 2 * 56 = 120 rows: five cells at four a row make two rows, each an 18-row label, the
    // 30-row thumbnail and 8 rows of padding.
    EXPECT_EQ(decoded.height, 8u + 2 * (18 + 30 + 8));
    // Cell n - 1 holds subtitle n's thumbnail under its label.
    for (std::uint32_t n = 1; n <= 5; ++n) {
        const RgbaImage thumbnail = inspect::thumbnailOf(makeTextLine(600, 60, TextStyle::Plain, n), 464, 160);
        // Subtitle 5 lands in the second row, first column: top = 8 + 1 * 56 + 18 = 82, left = 0 *
        // 480 + 8 = 8.
        const std::size_t top = 8 + (n - 1) / 4 * (18 + 30 + 8) + 18;
        const std::size_t left = (n - 1) % 4 * 480 + 8;
        for (int y = 0; y < thumbnail.height; ++y) {
            // Byte offset of the thumbnail row's first pixel in the decoded sheet, four bytes a
            // pixel across the full 1920-pixel width.
            const std::size_t offset = ((top + static_cast<std::size_t>(y)) * decoded.width + left) * 4;
            ASSERT_TRUE(std::equal(thumbnail.row(y), thumbnail.row(y) + thumbnail.width * 4,
                                   decoded.rgba.begin() + static_cast<std::ptrdiff_t>(offset)))
                << "subtitle " << n << ", row " << y;
        }
    }
    inspect::ContactSheet empty;
    // A sheet with no cells reports failure.
    EXPECT_FALSE(empty.write(dir.file("empty.png")));
}

}  // namespace
}  // namespace kolvar::test
