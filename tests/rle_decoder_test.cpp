// The run-length decoder reads back exactly what the encoder wrote, and
// tells every kind of malformed data apart.
#include "pgs/rle_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pgs/rle_encoder.h"
#include "support/first_seen_palette.h"
#include "support/hex_bytes.h"
#include "support/pgs_film.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

// Encodes the picture against its own palette and decodes the bitmap back.
void expectRoundTrip(const RgbaImage& picture, const std::string& name) {
    // The palette is taken from the picture itself, and the encode must succeed, since a failed
    // encode leaves no bitmap worth decoding.
    const Palette palette = firstSeenPalette(picture);
    auto bitmap = std::make_unique<RleBitmap>();
    ASSERT_EQ(encodeRle(picture, palette, *bitmap), RleStatus::Encoded) << name;
    std::vector<std::uint8_t> indices;
    // Only the first byteCount bytes of the store are the encoding, so the span stops there;
    // indices receives one palette index per pixel.
    const RleDecoding decoding = decodeRle({bitmap->data.data(), static_cast<std::size_t>(bitmap->byteCount)},
                                           picture.width, picture.height, indices);
    EXPECT_EQ(decoding.status, RleDecodeStatus::Decoded) << name;
    EXPECT_EQ(indices, paletteIndices(picture, palette)) << name;
}

// Red x and green 255 - x give every column its own colour, and the three rows are identical.
RgbaImage colourChart() {
    // 256 opaque colours: every index, 0 and 255 included, in runs of one.
    RgbaImage chart = makeBlankImage(256, 3);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 256; ++i) {
            std::uint8_t* p = chart.row(y) + static_cast<std::size_t>(i) * 4;
            p[0] = static_cast<std::uint8_t>(i), p[1] = static_cast<std::uint8_t>(255 - i), p[2] = 9, p[3] = 255;
        }
    return chart;
}

RgbaImage longRuns() {
    // Rows wider than one code's longest run: runs split over codes, of
    // transparency, of index 0 and of another index.
    RgbaImage picture = makeBlankImage(40000, 3);
    // Row 0 is left as makeBlankImage made it. Row 1 is one colour across all 40000 pixels. Row 2
    // keeps that colour for 20000 pixels and then turns to red 200, so a long run ends mid-row.
    for (std::size_t x = 0; x < 40000; ++x) {
        std::uint8_t* zero = picture.row(1) + x * 4;
        zero[0] = 10, zero[3] = 255;
        std::uint8_t* other = picture.row(2) + x * 4;
        other[0] = static_cast<std::uint8_t>(x < 20000 ? 10 : 200), other[3] = 255;
    }
    return picture;
}

TEST(RleDecoder, ReadsBackEveryPictureTheEncoderWrote) {
    expectRoundTrip(makeTextLine(600, 60, TextStyle::Plain), "text line");
    expectRoundTrip(makeTextLine(1, 40, TextStyle::Plain, 5), "one pixel wide");
    expectRoundTrip(makeFullFrame(1920, 1080, 1600, 80, TextStyle::Plain), "full frame");
    expectRoundTrip(makeBlankImage(70, 10), "all transparent");
    expectRoundTrip(colourChart(), "256 colours");
    expectRoundTrip(longRuns(), "runs longer than one code");
}

TEST(RleDecoder, ReadsBackEverySubtitleOfAFilm) {
    const Film film = makeFilm(40);
    // The writer's object data, found by the fixed layout of its segments.
    std::size_t offset = 0;
    for (const FilmSubtitle& s : film.subtitles) {
        // Skips the segments ahead of each object: 32, 23 and 15 bytes, plus 5 bytes for each of
        // count + 1 palette entries. For a count of 3 that is 32 + 23 + 15 + 20 = 90 bytes.
        offset += 32 + 23 + 15 + 5 * static_cast<std::size_t>(s.palette.count + 1);
        // The big-endian pair at bytes 11 and 12 is the object segment's size, and the segment
        // occupies size + 13 bytes. Its first 24 bytes come before the object data, which leaves
        // size - 11 bytes of data.
        const std::size_t size = static_cast<std::size_t>(film.stream[offset + 11]) << 8 | film.stream[offset + 12];
        const std::span<const std::uint8_t> data(film.stream.data() + offset + 24, size - 11);
        std::vector<std::uint8_t> indices;
        EXPECT_EQ(decodeRle(data, s.picture.width, s.picture.height, indices).status, RleDecodeStatus::Decoded);
        EXPECT_EQ(indices, s.indices);
        // Steps past the object data, then past the 13, 24, 23 and 13 byte segments that follow
        // each object.
        offset += 24 + data.size() + 13 + 24 + 23 + 13;
    }
    // Landing exactly on the stream's end shows that the layout above accounts for every byte.
    EXPECT_EQ(offset, film.stream.size());
}

TEST(RleDecoder, MarksTheIndicesItsRunsUse) {
    std::vector<std::uint8_t> indices;
    // By hand, 05 is one pixel of index 5, 00 82 FF is two of index 255, 00 03 is three of index
    // 0, and 00 00 ends the line.
    const RleDecoding d = decodeRle(hexBytes("05 00 82 FF 00 03 00 00"), 6, 1, indices);
    ASSERT_EQ(d.status, RleDecodeStatus::Decoded);
    EXPECT_EQ(indices, (std::vector<std::uint8_t>{5, 255, 255, 0, 0, 0}));
    std::vector<int> used;
    for (int i = 0; i < 256; ++i)
        if (d.used[static_cast<std::size_t>(i)]) used.push_back(i);
    // used flags exactly the indices the data wrote, and no others.
    EXPECT_EQ(used, (std::vector<int>{0, 5, 255}));
}

// line is the row being read when decoding stopped, and linePixels is the count of pixels in it.
// That count can overshoot the width by a whole run.
struct MalformedCase {
    const char* name;
    const char* hex;
    std::int32_t width;
    std::int32_t height;
    RleDecodeStatus status;
    std::int64_t line;
    std::int64_t linePixels;
};

TEST(RleDecoder, TellsMalformedDataApart) {
    const MalformedCase cases[] = {
        {"line too long", "01 01 01 00 00", 2, 1, RleDecodeStatus::LineTooLong, 0, 3},
        {"long run past the width", "01 01 01 01 00 00 00 C1 00 07", 4, 2, RleDecodeStatus::LineTooLong, 1, 256},
        {"line too short", "01 00 00", 2, 1, RleDecodeStatus::LineTooShort, 0, 1},
        {"zero-length coloured run", "00 80 07 00 00", 2, 1, RleDecodeStatus::ZeroLengthRun, 0, 0},
        {"bytes after the last line", "01 00 00 01", 1, 1, RleDecodeStatus::TooManyLines, 1, 0},
        {"too few lines", "01 00 00", 1, 2, RleDecodeStatus::TooFewLines, 1, 0},
        {"no data at all", "", 1, 1, RleDecodeStatus::TooFewLines, 0, 0},
        {"ends inside a code", "00 C1", 300, 1, RleDecodeStatus::Truncated, 0, 0},
        {"ends inside a line", "01", 2, 1, RleDecodeStatus::Truncated, 0, 1},
        {"ends without its end-of-line code", "01 01", 2, 1, RleDecodeStatus::Truncated, 0, 2},
    };
    for (const MalformedCase& c : cases) {
        std::vector<std::uint8_t> indices;
        const RleDecoding d = decodeRle(hexBytes(c.hex), c.width, c.height, indices);
        EXPECT_EQ(d.status, c.status) << c.name;
        EXPECT_EQ(d.line, c.line) << c.name;
        EXPECT_EQ(d.linePixels, c.linePixels) << c.name;
        // Even when decoding fails, the output holds exactly width * height indices.
        EXPECT_EQ(indices.size(), static_cast<std::size_t>(c.width * c.height)) << c.name;
    }
}

}  // namespace
}  // namespace kolvar::test
