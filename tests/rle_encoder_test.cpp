/*
 * Checks encodeRle, the PGS run-length encoder, byte for byte. Pictures are drawn from grids of
 * palette indices by indexPicture and setPixel against testPalette, then encoded. encodeAndReport
 * passes each result through reportBitmap, so a refused picture leaves its message and pause on a
 * RecordingConsole. The local decodeRle reads stored bytes back into index rows, and storedBytes
 * trims the store to what was written. Further tests pin the transparent-index flag, the empty
 * picture, the byte limits with their refusal text, and byte-identity with encodeRleReference on
 * random and generated subtitle pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/subtitle_messages.h"
#include "pgs/rle_encoder.h"
#include "support/recording_console.h"
#include "support/first_seen_palette.h"
#include "support/hex_bytes.h"
#include "support/rle_reference.h"
#include "support/run_pictures.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

// Pixel values in the index pictures below: an index k >= 0 is the colour of
// palette entry k (a colour listed nowhere when k >= count); the negative
// values are fully transparent pixels with different colour bytes.
constexpr int T = -1;   // transparent black
constexpr int T2 = -2;  // transparent with colour bytes 9, 9, 9

using IndexRows = std::vector<std::vector<int>>;

// Encodes, then reports as a run does: the byte count when the subtitle
// goes on, 0 when it is refused.
std::int32_t encodeAndReport(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap, Console& console) {
    // reportBitmap judges the status and writes any refusal to the console. Its answer chooses
    // between the byte count and 0.
    return reportBitmap(encodeRle(image, palette, bitmap), bitmap, 1, console) ? bitmap.byteCount : 0;
}

// Entry 0 opaque white, entry 1 opaque black, further entries distinct
// opaque colours.
Palette testPalette(int count) {
    Palette palette;
    palette.count = count;
    // Entry 1 is red 1 with green and blue 0, and entry k from 2 on is red k, green 100, blue 200.
    // So up to 256 entries no two share a colour, and each colour belongs to one index.
    for (int k = 0; k < count; ++k) {
        const auto e = static_cast<std::size_t>(k);
        const bool white = k == 0;
        palette.red[e] = white ? 255 : static_cast<std::uint8_t>(k);
        palette.green[e] = white ? 255 : (k == 1 ? 0 : 100);
        palette.blue[e] = white ? 255 : (k == 1 ? 0 : 200);
        palette.alpha[e] = 255;
    }
    return palette;
}

void setPixel(std::uint8_t* pixel, int value, const Palette& palette) {
    // Both transparent values have alpha 0 and differ only in their colour bytes, so a run mixing
    // them shows those bytes are ignored.
    if (value == T || value == T2) {
        const std::uint8_t bytes = value == T ? 0 : 9;
        pixel[0] = pixel[1] = pixel[2] = bytes;
        pixel[3] = 0;
    } else if (value < palette.count) {
        const auto e = static_cast<std::size_t>(value);
        pixel[0] = palette.red[e], pixel[1] = palette.green[e], pixel[2] = palette.blue[e], pixel[3] = palette.alpha[e];
    } else {
        // Alpha 4 matches no testPalette entry, since every entry has alpha 255. Blue carries the
        // value, so different unlisted values give different colours.
        pixel[0] = 1, pixel[1] = 2, pixel[2] = static_cast<std::uint8_t>(value), pixel[3] = 4;  // in no test palette
    }
}

RgbaImage indexPicture(const IndexRows& rows, const Palette& palette) {
    // The width comes from the first row, so every row must be as long, and an empty grid gives a
    // 0 by 0 picture.
    const auto width = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    RgbaImage image = makeBlankImage(width, static_cast<std::int32_t>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t x = 0; x < rows[r].size(); ++x)
            setPixel(image.row(static_cast<std::int32_t>(r)) + x * 4, rows[r][x], palette);
    return image;
}

std::vector<int> run(int length, int value) { return std::vector<int>(static_cast<std::size_t>(length), value); }

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::uint8_t> storedBytes(const RleBitmap& bitmap) {
    // byteCount can exceed the store when a refused picture was counted past the store's end. So
    // only min(byteCount, store size) bytes are compared.
    const auto stored = std::min(static_cast<std::size_t>(bitmap.byteCount), bitmap.data.size());
    return {bitmap.data.begin(), bitmap.data.begin() + static_cast<std::ptrdiff_t>(stored)};
}

// Reads PGS object data back into rows of indices.
IndexRows decodeRle(const std::vector<std::uint8_t>& bytes) {
    // Starts with one open row, and each end-of-line code opens the next. The last end-of-line
    // code therefore leaves an empty row, which pop_back drops.
    IndexRows rows(1);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t first = bytes.at(i++);
        // A nonzero first byte is one pixel of that index; index 0 never appears this way because
        // a 0 byte starts a code.
        if (first != 0) {
            rows.back().push_back(first);
            continue;
        }
        const std::uint8_t flags = bytes.at(i++);
        if (flags == 0) {
            rows.emplace_back();
            continue;
        }
        // The low six bits are the length. Flag 0x40 makes them the high part of a 14-bit length
        // with the next byte. Flag 0x80 means a colour byte follows; otherwise the index is 0. For
        // example, 00 C1 2C 01 is 1 << 8 | 0x2C = 300 pixels of index 1.
        int length = flags & 0x3F;
        if (flags & 0x40) length = length << 8 | bytes.at(i++);
        const int index = (flags & 0x80) ? bytes.at(i++) : 0;
        rows.back().insert(rows.back().end(), static_cast<std::size_t>(length), index);
    }
    rows.pop_back();  // the empty row after the last end-of-line code
    return rows;
}

struct EncodeCase {
    const char* name;
    IndexRows rows;
    const char* expected;
};

TEST(EncodeRle, WritesEachRunWithItsCode) {
    // Indices 1 to 57 go out as one raw byte per pixel in runs of one or two; index 58 and up, and
    // longer runs, take a code. Index 0 needs no colour byte, transparent pixels become 255, and
    // lengths over 63 use the 0x40 form. One code holds at most 16383 pixels. So 40000 black is
    // 16383 + 16383 + 7234, the last written as 00 DC 42 01, that is 0xC0 | 0x1C, 0x42.
    const EncodeCase cases[] = {
        {"three white", {{0, 0, 0}}, "00 03 00 00"},
        {"one black", {{1}}, "01 00 00"},
        {"one transparent", {{T}}, "00 81 FF 00 00"},
        {"transparent pair, black pair, white", {{T, T, 1, 1, 0}}, "00 82 FF 01 01 00 01 00 00"},
        {"transparent of any colour bytes is one run", {{T, T2, T}}, "00 83 FF 00 00"},
        {"100 white", {run(100, 0)}, "00 40 64 00 00"},
        {"300 black", {run(300, 1)}, "00 C1 2C 01 00 00"},
        {"300 transparent", {run(300, T)}, "00 C1 2C FF 00 00"},
        {"64 black", {run(64, 1)}, "00 C0 40 01 00 00"},
        {"63 black", {run(63, 1)}, "00 BF 01 00 00"},
        {"63 white", {run(63, 0)}, "00 3F 00 00"},
        {"64 white", {run(64, 0)}, "00 40 40 00 00"},
        {"two black", {{1, 1}}, "01 01 00 00"},
        {"three black", {run(3, 1)}, "00 83 01 00 00"},
        {"one of 57", {{57}}, "39 00 00"},
        {"two of 57", {{57, 57}}, "39 39 00 00"},
        {"three of 57", {run(3, 57)}, "00 83 39 00 00"},
        {"one of 58", {{58}}, "00 81 3A 00 00"},
        {"two of 58", {{58, 58}}, "00 82 3A 00 00"},
        {"single pixels in a row", {{1, 2, 2, 0, 58}}, "01 02 02 00 01 00 81 3A 00 00"},
        {"colours in no entry take the count", {{60, 61, 59}}, "00 82 3C 00 81 3B 00 00"},
        {"runs stop at the row end", {{1, 1}, {1, 1}}, "01 01 00 00 01 01 00 00"},
        {"one pixel wide", {{0}, {0}, {T}}, "00 01 00 00 00 01 00 00 00 81 FF 00 00"},
        {"longest single code", {run(16383, 1)}, "00 FF FF 01 00 00"},
        {"one past the longest", {run(16384, 1)}, "00 FF FF 01 01 00 00"},
        {"white split", {run(16385, 0)}, "00 7F FF 00 02 00 00"},
        {"high index split", {run(16383 + 70, 58)}, "00 FF FF 3A 00 C0 46 3A 00 00"},
        {"two full codes and a remainder", {run(40000, 1)}, "00 FF FF 01 00 FF FF 01 00 DC 42 01 00 00"},
        {"rows without pixels", {{}, {}}, "00 00 00 00"},
    };
    // Sixty entries make 58 and 59 listed colours and 60 the count. Every unlisted colour takes
    // the count, so 60 and 61 in the table join one run of two.
    const Palette palette = testPalette(60);
    for (const EncodeCase& c : cases) {
        const RgbaImage image = indexPicture(c.rows, palette);
        auto bitmap = std::make_unique<RleBitmap>();
        RecordingConsole console;
        const std::vector<std::uint8_t> expected = hexBytes(c.expected);
        // The returned count is the whole encoding, end-of-line codes included. The console stays
        // silent because nothing here is refused.
        EXPECT_EQ(encodeAndReport(image, palette, *bitmap, console), static_cast<std::int32_t>(expected.size()))
            << c.name;
        EXPECT_EQ(storedBytes(*bitmap), expected) << c.name;
        EXPECT_TRUE(console.events().empty()) << c.name;
    }
}

TEST(EncodeRle, WidePicturesDecodeToTheirIndices) {
    const Palette palette = testPalette(60);
    for (const int value : {0, 1, 57, 58, T}) {
        // Row 0 is one 40000-pixel run split over codes. Row 1 sets a run of exactly 16383, the
        // longest single code, next to 16384 black, one more than a code holds, then 7233 white,
        // again 40000 in all.
        const IndexRows rows = {run(40000, value), joined({run(16383, value), run(16384, 1), run(7233, 0)})};
        auto bitmap = std::make_unique<RleBitmap>();
        RecordingConsole console;
        ASSERT_GT(encodeAndReport(indexPicture(rows, palette), palette, *bitmap, console), 0) << value;
        IndexRows expected = rows;
        for (auto& row : expected)
            for (int& index : row) index = index == T ? 255 : index;
        EXPECT_EQ(decodeRle(storedBytes(*bitmap)), expected) << value;
    }
}

TEST(EncodeRle, RecordsWhetherTheTransparentIndexIsUsed) {
    const Palette full = testPalette(256);
    auto bitmap = std::make_unique<RleBitmap>();
    RecordingConsole console;
    // Drawn with 256 entries but encoded against two. Entries 0 and 1 are the same colours in
    // both, while T is transparent, so T is written as 255 and sets the flag.
    encodeAndReport(indexPicture({{1, 1}, {0, T}}, full), testPalette(2), *bitmap, console);
    EXPECT_TRUE(bitmap->usesTransparentIndex);
    // Entry 255 of a full palette is an ordinary colour; the next picture
    // starts afresh.
    encodeAndReport(indexPicture({{255, 1}}, full), full, *bitmap, console);
    EXPECT_FALSE(bitmap->usesTransparentIndex);
    // With 256 entries, 255 is a listed colour; it is written with the code 00 81 FF and leaves
    // the flag off.
    EXPECT_EQ(storedBytes(*bitmap), hexBytes("00 81 FF 01 00 00"));
}

TEST(EncodeRle, PictureWithoutRowsGivesNothing) {
    auto bitmap = std::make_unique<RleBitmap>();
    bitmap->byteCount = 7;
    bitmap->usesTransparentIndex = true;
    RecordingConsole console;
    EXPECT_EQ(encodeRle(makeBlankImage(5, 0), testPalette(2), *bitmap), RleStatus::Empty);
    // Set again after the first call, so the checks below show that the reported encode also
    // clears stale values.
    bitmap->byteCount = 7;
    bitmap->usesTransparentIndex = true;
    EXPECT_EQ(encodeAndReport(makeBlankImage(5, 0), testPalette(2), *bitmap, console), 0);
    EXPECT_EQ(bitmap->byteCount, 0);
    EXPECT_FALSE(bitmap->usesTransparentIndex);
    // An empty picture puts no message or pause on the console.
    EXPECT_TRUE(console.events().empty());
}

// A one pixel wide picture of white rows (4 bytes each: 00 01 00 00) above
// black rows (3 bytes each: 01 00 00), and its expected encoding.
RgbaImage columnPicture(int whiteRows, int blackRows) {
    IndexRows rows(static_cast<std::size_t>(whiteRows), std::vector<int>{0});
    rows.insert(rows.end(), static_cast<std::size_t>(blackRows), std::vector<int>{1});
    return indexPicture(rows, testPalette(2));
}

// Mirrors columnPicture. 00 01 00 00 is a one-pixel white run and an end of line, since index 0
// always needs a code. 01 00 00 is a raw black pixel and an end of line.
std::vector<std::uint8_t> columnEncoding(int whiteRows, int blackRows) {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < whiteRows; ++r) bytes.insert(bytes.end(), {0x00, 0x01, 0x00, 0x00});
    for (int r = 0; r < blackRows; ++r) bytes.insert(bytes.end(), {0x01, 0x00, 0x00});
    return bytes;
}

TEST(EncodeRle, RefusesPicturesBeyondTheirLimit) {
    struct LimitCase {
        std::int32_t maxBytes;
        int whiteRows;
        int blackRows;
        std::int32_t byteCount;
        const char* stated;  // the bound the refusal states
    };
    // Cases sit either side of each limit. 4 + 21840 * 3 = 65524 bytes fits kMaxRleBytes, while 8
    // + 21839 * 3 = 65525 does not. 262143 * 4 = 1048572 fits kMaxSplitRleBytes, while 262141 * 4
    // + 9 = 1048573 does not.
    const LimitCase cases[] = {
        {kMaxRleBytes, 1, 21840, 65524, ""},
        {kMaxRleBytes, 2, 21839, 65525, "65537"},
        {kMaxRleBytes, 30000, 0, 120000, "65537"},  // beyond the store as well
        {kMaxSplitRleBytes, 2, 21839, 65525, ""},
        {kMaxSplitRleBytes, 262143, 0, 1048572, ""},
        {kMaxSplitRleBytes, 262141, 3, 1048573, "1048573"},
        {kMaxSplitRleBytes, 300000, 0, 1200000, "1048573"},
    };
    for (const LimitCase& c : cases) {
        // Fitting means byteCount <= maxBytes, so a picture of exactly the limit is accepted.
        const bool fits = c.byteCount <= c.maxBytes;
        const RgbaImage picture = columnPicture(c.whiteRows, c.blackRows);
        auto bitmap = std::make_unique<RleBitmap>(c.maxBytes);
        // The store's size is read from the bitmap rather than assumed from maxBytes.
        const std::size_t storeSize = bitmap->data.size();
        RecordingConsole console;
        EXPECT_EQ(encodeRle(picture, testPalette(2), *bitmap), fits ? RleStatus::Encoded : RleStatus::TooLarge);
        // Encoding again into the same bitmap must give the same bytes, and this time any refusal
        // reaches the console.
        const std::int32_t result = encodeAndReport(picture, testPalette(2), *bitmap, console);

        std::vector<std::uint8_t> expected = columnEncoding(c.whiteRows, c.blackRows);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.byteCount));
        // A refused picture keeps its full byteCount, but only the part that fits the store is
        // written, so the expected bytes are cut to the store's size.
        expected.resize(std::min(expected.size(), storeSize));
        EXPECT_EQ(bitmap->byteCount, c.byteCount);
        EXPECT_EQ(bitmap->data.size(), storeSize) << "the store never grows";
        EXPECT_EQ(storedBytes(*bitmap), expected) << c.byteCount;

        if (fits) {
            EXPECT_EQ(result, c.byteCount);
            EXPECT_TRUE(console.events().empty());
        } else {
            EXPECT_EQ(result, 0);
            // The message carries the full byte count and the bound from stated, and exactly one
            // pause is recorded.
            EXPECT_EQ(console.outText(), "Error: subtitle picture is very complicated. (" +
                                             std::to_string(c.byteCount) + " byte)\n       It should be less than " +
                                             c.stated + " bytes.\n");
            EXPECT_EQ(console.pauses(), std::vector<std::string>{"key"});
        }
    }
}

// Byte-identity with the plain encoder: result, count, flag, the whole
// store and the console. Both stores start with the same filler, so bytes
// left unwritten must match as well.
void expectSameAsReference(const RgbaImage& image, const Palette& palette, const std::string& label) {
    auto fast = std::make_unique<RleBitmap>();
    auto plain = std::make_unique<RleBitmap>();
    std::fill(fast->data.begin(), fast->data.end(), 0x5A);
    std::fill(plain->data.begin(), plain->data.end(), 0x5A);
    RecordingConsole fastConsole;
    RecordingConsole plainConsole;
    EXPECT_EQ(encodeAndReport(image, palette, *fast, fastConsole),
              encodeRleReference(image, palette, *plain, plainConsole))
        << label;
    EXPECT_EQ(fast->byteCount, plain->byteCount) << label;
    EXPECT_EQ(fast->usesTransparentIndex, plain->usesTransparentIndex) << label;
    EXPECT_TRUE(fast->data == plain->data) << label;
    EXPECT_EQ(fastConsole.outText(), plainConsole.outText()) << label;
    EXPECT_EQ(fastConsole.pauses(), plainConsole.pauses()) << label;
}

// Random entries, some repeating an earlier entry and some transparent.
Palette randomPalette(std::mt19937& random, int count) {
    Palette palette;
    palette.count = count;
    for (int k = 0; k < count; ++k) {
        const auto e = static_cast<std::size_t>(k);
        // About one entry in eight after the first copies an earlier entry, so equal colours sit
        // at two indices and both encoders must choose the same one. About one in sixteen is given
        // alpha 0.
        const auto source = k > 0 && random() % 8 == 0 ? static_cast<std::size_t>(random() % e) : e;
        if (source != e) {
            palette.red[e] = palette.red[source], palette.green[e] = palette.green[source];
            palette.blue[e] = palette.blue[source], palette.alpha[e] = palette.alpha[source];
            continue;
        }
        palette.red[e] = static_cast<std::uint8_t>(random());
        palette.green[e] = static_cast<std::uint8_t>(random());
        palette.blue[e] = static_cast<std::uint8_t>(random());
        palette.alpha[e] = random() % 16 == 0 ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
    }
    return palette;
}

// Mostly palette colours; also transparent pixels with any colour bytes,
// colours in no entry, and entries missed by one in a single channel.
Colour randomColour(std::mt19937& random, const Palette& palette) {
    const auto kind = random() % 10;
    // Kinds 0 to 5 and 9 take a palette entry, and kind 9 then raises one channel by one. Kinds 6
    // and 7 are transparent with random bytes, and kind 8 is fully random. With an empty palette,
    // kinds 0 to 7 are transparent and 8 and 9 are random.
    if (palette.count > 0 && (kind < 6 || kind == 9)) {
        const auto e = static_cast<std::size_t>(random() % static_cast<unsigned>(palette.count));
        Colour colour = {palette.red[e], palette.green[e], palette.blue[e], palette.alpha[e]};
        if (kind == 9) ++colour[random() % 4];
        return colour;
    }
    Colour colour = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    if (kind < 8) colour[3] = 0;
    return colour;
}

RgbaImage randomPicture(std::mt19937& random, const Palette& palette, int width, int height, int longestRun) {
    // paintRuns gets one callback for each run's colour and one for its length, drawn from 1 to
    // longestRun.
    return paintRuns(
        width, height, [&](std::int32_t) { return randomColour(random, palette); },
        [&] { return 1 + random() % static_cast<unsigned>(longestRun); });
}

TEST(EncodeRle, MatchesThePlainEncoderOnRandomPictures) {
    struct Shape {
        int width, height, longestRun;
    };
    // Shapes range over a one-pixel column and runs of one up to runs drawn as long as 30000.
    const Shape shapes[] = {
        {1, 30, 1}, {37, 20, 4}, {300, 20, 1}, {300, 20, 80}, {20000, 2, 30000}, {400, 300, 1},
    };
    // A fixed seed makes every picture, and so any failure, repeat from run to run.
    std::mt19937 random(20240611);
    // Counts run from an empty palette to a full 256, with 255 and 256 on either side of entry 255
    // being a listed colour.
    for (const int count : {0, 1, 2, 57, 58, 59, 130, 255, 256}) {
        for (const Shape& shape : shapes) {
            const Palette palette = randomPalette(random, count);
            const RgbaImage image = randomPicture(random, palette, shape.width, shape.height, shape.longestRun);
            expectSameAsReference(image, palette,
                                  "palette " + std::to_string(count) + ", " + std::to_string(shape.width) + "x" +
                                      std::to_string(shape.height));
        }
    }
}

TEST(EncodeRle, MatchesThePlainEncoderOnSubtitlePictures) {
    const RgbaImage plain = makeTextLine(1600, 80, TextStyle::Plain);
    expectSameAsReference(plain, firstSeenPalette(plain), "plain text line");
    // Far more than 256 colours: the later ones are in no entry and take
    // index 256, which is written as its low byte.
    const RgbaImage outlined = makeTextLine(1600, 80, TextStyle::Outlined);
    expectSameAsReference(outlined, firstSeenPalette(outlined), "outlined text line");
    const RgbaImage frame = makeFullFrame(640, 360, 560, 40, TextStyle::Plain);
    expectSameAsReference(frame, firstSeenPalette(frame), "frame");
}

}  // namespace
}  // namespace kolvar::test
