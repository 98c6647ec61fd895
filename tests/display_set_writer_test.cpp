/*
 * Checks the display-set writer byte for byte: the start and clear display sets of one subtitle,
 * the splitting of large object data across segments, the conversion of milliseconds to ticks
 * under both clocks, the RGB to YCrCb conversions, the palette segment with its optional
 * transparent entry, the refusal of counts the segments cannot carry, and the two-picture writer.
 * A fixture holds one composition, palette and bitmap, and each test changes a field before
 * writing. MemorySink collects the output, while FailingSink records the size of every write and
 * refuses writes past a set count. fieldAt and bigEndian read fields at offsets that the tests
 * derive from segment sizes: each segment has a 13-byte head with PTS at 2, DTS at 6, type at 10
 * and a big-endian body size at 11.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "pgs/display_set_writer.h"
#include "support/hex_bytes.h"
#include "support/memory_sink.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes left by value so it can append and return it without touching the caller's vector; this
// lets an expected stream be built from hexBytes pieces joined with +.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Takes the first acceptedWrites writes and refuses every one after them;
// keeps the size of each write it was offered.
class FailingSink final : public ByteSink {
public:
    // With a count of 0 the very first write is refused.
    explicit FailingSink(int acceptedWrites) : accepted_(acceptedWrites) {}
    // The size is recorded before the decision, so a refused write is counted too;
    // StopsAtTheFirstRefusedWrite relies on seeing accepted + 1 sizes.
    bool write(std::span<const std::uint8_t> bytes) override {
        sizes_.push_back(bytes.size());
        // The nth write, counting from 1, passes while n <= accepted_: with 2, writes 1 and 2 pass
        // and write 3 fails.
        return static_cast<int>(sizes_.size()) <= accepted_;
    }
    const std::vector<std::size_t>& sizes() const { return sizes_; }

private:
    int accepted_;
    std::vector<std::size_t> sizes_;
};

// The bytes at offset, or nothing when they lie beyond the end.
Bytes fieldAt(const Bytes& bytes, std::size_t offset, std::size_t size) {
    // Returns an empty vector rather than reading past the end, so output that is too short fails
    // the comparison instead of crashing.
    if (offset + size > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Sets the same index in all four channel arrays, so one entry is filled with a single call.
void setEntry(Palette& palette, int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
              std::uint8_t alpha) {
    const auto e = static_cast<std::size_t>(index);
    palette.red[e] = red, palette.green[e] = green, palette.blue[e] = blue, palette.alpha[e] = alpha;
}

// A 200 x 50 picture at (100, 900) on a 1920 x 1080 video, with a palette of
// opaque white and black and a bitmap of 1234 bytes.
class DisplaySetWriterTest : public ::testing::Test {
protected:
    // The bitmap is held through unique_ptr and built on the heap. Every byte of its store is
    // filled with i * 7 cut to 8 bits, so a byte copied from the wrong offset shows up, and only
    // the first byteCount bytes should reach the output.
    DisplaySetWriterTest() : bitmap(std::make_unique<RleBitmap>()) {
        composition.videoWidth = 1920;
        composition.videoHeight = 1080;
        composition.x = 100;
        composition.y = 900;
        composition.pictureWidth = 200;
        composition.pictureHeight = 50;
        palette.count = 2;
        setEntry(palette, 0, 255, 255, 255, 255);
        setEntry(palette, 1, 0, 0, 0, 255);
        // 1234 bytes fit in one object segment, so the object is not split.
        bitmap->byteCount = 1234;
        for (std::size_t i = 0; i < bitmap->data.size(); ++i) bitmap->data[i] = static_cast<std::uint8_t>(i * 7);
    }

    // The composition shown from startMs to endMs.
    Composition at(std::int32_t startMs, std::int32_t endMs) const {
        // Works on a copy, so a test can change the fixture's composition first and every later
        // write still sees that change.
        Composition shown = composition;
        shown.startMs = startMs;
        shown.endMs = endMs;
        return shown;
    }

    // Uses the default options and fails the test when the writer reports failure; the result is
    // tested as a bool.
    Bytes write(std::int32_t startMs, std::int32_t endMs) {
        MemorySink sink;
        EXPECT_TRUE(writeDisplaySets(sink, at(startMs, endMs), palette, *bitmap));
        return sink.bytes();
    }

    // The palette segment: its size field and its entries.
    std::pair<std::uint32_t, Bytes> paletteSegment(const Bytes& written) const {
        // The palette segment follows the 32-byte PCS and the 23-byte WDS, which are the first two
        // write sizes in WritesOneSinkWritePerSegmentPart.
        const std::size_t pds = 32 + 23;
        EXPECT_EQ(written.at(pds + 10), 0x14);
        // The body size counts 2 bytes before the 5-byte entries: 2 entries give 2 + 10 = 12
        // (0x0C).
        const std::uint32_t size = written.at(pds + 11) << 8 | written.at(pds + 12);
        // Entries start 15 bytes in, after the 13-byte head and those 2 bytes. Each entry holds
        // index, Y, Cr, Cb and alpha, as the converted red in
        // PaletteEntriesCarryTheConvertedColourAndAlpha shows: 01 4C FF 55 80 is index 1, Y 76, Cr
        // 255, Cb 85 and alpha 128.
        return {size, fieldAt(written, pds + 15, size - 2)};
    }

    Composition composition;
    Palette palette;
    std::unique_ptr<RleBitmap> bitmap;
};

TEST_F(DisplaySetWriterTest, WritesBothDisplaySetsOfASubtitle) {
    // Only the first byteCount bytes of the store are expected after the object segment's head.
    const Bytes bitmapBytes(bitmap->data.begin(), bitmap->data.begin() + 1234);
    // On the stretched clock 1000 ms is 90090 ticks (0x15FEA), the start PCS's PTS. Its DTS,
    // 0x14922, is 90090 - 5832, and the other start segments carry PTS 90090 - 90 or 90090 - 5643
    // (see WritesTheLow32BitsOfEachTime).
    const Bytes expected =
        hexBytes("50 47 00 01 5F EA 00 01 49 22 16 00 13 07 80 04 38 40 00 00 80 00 00 01 00 00 01 00 00 64 03 84") +
        hexBytes("50 47 00 01 5F 90 00 01 49 22 17 00 0A 01 01 00 64 03 84 00 C8 00 32") +
        hexBytes("50 47 00 01 49 22 00 00 00 00 14 00 0C 00 00") + hexBytes("00 FF 80 80 FF 01 00 80 80 FF") +
        hexBytes("50 47 00 01 49 DF 00 01 49 22 15 04 DD 00 00 00 C0 00 04 D6 00 C8 00 32") + bitmapBytes +
        hexBytes("50 47 00 01 49 DF 00 00 00 00 80 00 00") +
        hexBytes("50 47 00 02 BF D4 00 02 BF 7A 16 00 0B 07 80 04 38 40 00 01 00 00 00 00") +
        hexBytes("50 47 00 02 BF 7A 00 00 00 00 17 00 0A 01 01 00 64 03 84 00 C8 00 32") +
        hexBytes("50 47 00 02 BF 7A 00 00 00 00 80 00 00");
    const Bytes written = write(1000, 2000);
    // 32 + 23 + 15 + 10 + 24 + 1234 + 13 for the start set plus 24 + 23 + 13 for the clear set
    // gives 1411.
    EXPECT_EQ(written.size(), 1411u);
    EXPECT_EQ(written, expected);

    // A second subtitle starts its compositions from 0 again.
    MemorySink twice;
    // The same sink takes two calls, and the second call's bytes equal the first's: nothing from
    // one call carries into the next.
    for (int k = 0; k < 2; ++k) writeDisplaySets(twice, at(1000, 2000), palette, *bitmap);
    EXPECT_EQ(twice.bytes(), expected + expected);
}

TEST_F(DisplaySetWriterTest, ForcedSubtitleDiffersOnlyInTheObjectFlags) {
    const Bytes plain = write(1000, 2000);
    composition.forced = true;
    Bytes forced = write(1000, 2000);
    // Byte 27 lies inside the 32-byte start PCS. Forcing sets 0x40 there, and once that byte is
    // reset the two streams must match.
    EXPECT_EQ(forced.at(27), 0x40);
    forced.at(27) = 0x00;
    EXPECT_EQ(forced, plain);
}

TEST_F(DisplaySetWriterTest, WritesOneSinkWritePerSegmentPart) {
    // A limit of 100 is more than the ten writes, so every write is accepted and only the sizes
    // are of interest.
    FailingSink sink(100);
    EXPECT_TRUE(writeDisplaySets(sink, at(1000, 2000), palette, *bitmap));
    // Each segment head and its payload go out as separate writes: the palette as 15 + 10, and the
    // object as its 24-byte head and then its 1234 code bytes.
    EXPECT_EQ(sink.sizes(), (std::vector<std::size_t>{32, 23, 15, 10, 24, 1234, 13, 24, 23, 13}));
}

TEST_F(DisplaySetWriterTest, StopsAtTheFirstRefusedWrite) {
    // There are ten writes in all, so with any limit from 0 to 9 the refusal comes before the last
    // one. The writer must stop right there: exactly accepted + 1 writes are seen.
    for (int accepted = 0; accepted < 10; ++accepted) {
        FailingSink sink(accepted);
        EXPECT_EQ(writeDisplaySets(sink, at(1000, 2000), palette, *bitmap).status, DisplaySetsStatus::SinkRefused)
            << accepted;
        EXPECT_EQ(sink.sizes().size(), static_cast<std::size_t>(accepted + 1));
    }
}

// Palette counts outside 0 to 256 and byte counts below 0 or beyond the store are refused with
// BeyondSegments before the first write, so the sink sees nothing.
TEST_F(DisplaySetWriterTest, RefusesCountsTheSegmentsCannotCarry) {
    struct BadCase {
        std::int32_t paletteCount;
        std::int32_t byteCount;
    };
    // Beyond its store a bitmap's count is only a count.
    for (const BadCase c : {BadCase{257, 10}, BadCase{-1, 10}, BadCase{2, kRleStoreSize + 1}, BadCase{2, -1}}) {
        palette.count = c.paletteCount;
        bitmap->byteCount = c.byteCount;
        FailingSink sink(100);
        EXPECT_EQ(writeDisplaySets(sink, at(1000, 2000), palette, *bitmap).status, DisplaySetsStatus::BeyondSegments);
        EXPECT_TRUE(sink.sizes().empty());
    }
    // Beyond the decoder's buffer a split object is refused too.
    RleBitmap large(kMaxSplitRleBytes);
    large.byteCount = kMaxSplitRleBytes + 1;
    FailingSink sink(100);
    EXPECT_EQ(writeDisplaySets(sink, at(1000, 2000), palette, large).status, DisplaySetsStatus::BeyondSegments);
    EXPECT_TRUE(sink.sizes().empty());
}

// Object segments after the palette segment of a 2-entry palette.
constexpr std::size_t kFirstObjectSegment = 32 + 23 + 15 + 10;

// Data one byte past a single segment's limit is split in two. The first segment's size field is
// FFFF (65535 = 11-byte head + 65524 code bytes) with flags 0x80, and the second's is 5 (4-byte
// head + 1 byte) with flags 0x40. Both carry the first segment's PTS and DTS.
TEST_F(DisplaySetWriterTest, SplitsObjectsBeyondOneSegmentWithTheFirstSegmentsTimes) {
    auto large = std::make_unique<RleBitmap>(kMaxSplitRleBytes);
    for (std::size_t i = 0; i < large->data.size(); ++i) large->data[i] = static_cast<std::uint8_t>(i * 13 + 5);
    // 65525 is one more than the 65524 code bytes the first segment can hold.
    large->byteCount = 65525;
    MemorySink sink;
    ASSERT_TRUE(writeDisplaySets(sink, at(1000, 2000), palette, *large));
    const Bytes code(large->data.begin(), large->data.begin() + 65525);
    // The 3-byte length after the flags, 00 FF F9 = 65529, is the data length plus the 4 bytes of
    // width and height.
    const Bytes expected = hexBytes("50 47 00 01 49 DF 00 01 49 22 15 FF FF 00 00 00 80 00 FF F9 00 C8 00 32") +
                           Bytes(code.begin(), code.begin() + 65524) +
                           hexBytes("50 47 00 01 49 DF 00 01 49 22 15 00 05 00 00 00 40") +
                           Bytes(code.begin() + 65524, code.end());
    const Bytes& written = sink.bytes();
    EXPECT_EQ(fieldAt(written, kFirstObjectSegment, expected.size()), expected);
    // The rest is what it always was: the end of the start set and the clear set.
    const Bytes plain = write(1000, 2000);
    // In the unsplit stream the object segment ends after its 24-byte head and its 1234 code
    // bytes; the rest of the stream starts there.
    const std::size_t plainObjectEnd = kFirstObjectSegment + 24 + 1234;
    // The bytes before and after the object segments must match the plain stream, and the total
    // length must be nothing but that prefix, the split segments and that suffix.
    EXPECT_EQ(fieldAt(written, 0, kFirstObjectSegment), fieldAt(plain, 0, kFirstObjectSegment));
    EXPECT_EQ(fieldAt(written, kFirstObjectSegment + expected.size(), plain.size() - plainObjectEnd),
              fieldAt(plain, plainObjectEnd, plain.size() - plainObjectEnd));
    EXPECT_EQ(written.size(), kFirstObjectSegment + expected.size() + plain.size() - plainObjectEnd);
}

std::uint32_t bigEndian(const Bytes& bytes, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    // Reads the bytes most significant first; at most 4 bytes fit the result.
    for (std::size_t k = 0; k < size; ++k) value = value << 8 | bytes.at(offset + k);
    return value;
}

TEST_F(DisplaySetWriterTest, FillsEachObjectSegmentToItsSizeField) {
    struct SplitCase {
        std::int32_t byteCount;
        std::size_t segments;
        std::size_t lastCode;  // code bytes in the last segment; every one between carries 65531
    };
    // A later segment carries 65531 code bytes (65535 - 4-byte head). At the top, 65524 + 15 ×
    // 65531 + 83 = kMaxSplitRleBytes over 17 segments, so the length field, count + 4, comes to
    // 1048576. A count of 0 still writes one segment with an empty payload.
    const SplitCase cases[] = {
        {0, 1, 0},
        {65524, 1, 65524},
        {65525, 2, 1},
        {65524 + 65531, 2, 65531},
        {65524 + 65531 + 1, 3, 1},
        {kMaxSplitRleBytes, 17, 83},
    };
    auto large = std::make_unique<RleBitmap>(kMaxSplitRleBytes);
    for (std::size_t i = 0; i < large->data.size(); ++i) large->data[i] = static_cast<std::uint8_t>(i * 13 + 5);
    for (const SplitCase& c : cases) {
        large->byteCount = c.byteCount;
        // The limit lies above any write count here, so the sink only records sizes.
        FailingSink sink(1000);
        ASSERT_TRUE(writeDisplaySets(sink, at(1000, 2000), palette, *large));
        std::vector<std::size_t> expectedWrites = {32, 23, 15, 10};
        for (std::size_t k = 0; k < c.segments; ++k) {
            const bool last = k + 1 == c.segments;
            // A later segment's head write is 17 bytes: the 13-byte segment head plus the 4-byte
            // object head.
            expectedWrites.push_back(k == 0 ? 24 : 17);
            expectedWrites.push_back(last ? c.lastCode : k == 0 ? 65524 : 65531);
        }
        // After the object come the start set's end segment and the three segments of the clear
        // set.
        expectedWrites.insert(expectedWrites.end(), {13, 24, 23, 13});
        EXPECT_EQ(sink.sizes(), expectedWrites) << c.byteCount;

        // A second write into memory checks the content of each segment, while the FailingSink
        // pass checked only how the output was cut into writes.
        MemorySink memory;
        ASSERT_TRUE(writeDisplaySets(memory, at(1000, 2000), palette, *large));
        const Bytes& written = memory.bytes();
        Bytes code;
        std::size_t at = kFirstObjectSegment;
        for (std::size_t k = 0; k < c.segments; ++k) {
            // The first object head is 11 bytes: id and version (3), flags (1), length (3), and
            // width and height (4). Later heads keep only the first 4.
            const std::size_t head = k == 0 ? 11 : 4;
            const std::uint32_t size = bigEndian(written, at + 11, 2);
            EXPECT_EQ(fieldAt(written, at, 11), hexBytes("50 47 00 01 49 DF 00 01 49 22 15")) << k;
            EXPECT_EQ(fieldAt(written, at + 13, 3), hexBytes("00 00 00")) << k;  // object id and version
            // 0x80 marks the first segment and 0x40 the last, so a single segment carries 0xC0.
            const std::uint8_t flags = (k == 0 ? 0x80 : 0) | (k + 1 == c.segments ? 0x40 : 0);
            EXPECT_EQ(written.at(at + 16), flags) << c.byteCount << " segment " << k;
            if (k == 0) {
                EXPECT_EQ(bigEndian(written, at + 17, 3), static_cast<std::uint32_t>(c.byteCount) + 4);
                EXPECT_EQ(fieldAt(written, at + 20, 4), hexBytes("00 C8 00 32"));
            }
            const Bytes carried = fieldAt(written, at + 13 + head, size - head);
            code.insert(code.end(), carried.begin(), carried.end());
            // Moves past the 13-byte segment head and the body the size field announces.
            at += 13 + size;
        }
        // The payloads joined in order must rebuild the first byteCount bytes of the store
        // exactly.
        EXPECT_TRUE(code == Bytes(large->data.begin(), large->data.begin() + c.byteCount)) << c.byteCount;
        // The start set's end segment follows the last object segment directly.
        EXPECT_EQ(fieldAt(written, at, 13), hexBytes("50 47 00 01 49 DF 00 00 00 00 80 00 00")) << c.byteCount;
    }
}

// Stretched: milliseconds times 90.09, cut toward zero; exact: times 90.
TEST(PresentationTimes, AreMillisecondsAtTheClocksRate) {
    struct TimeCase {
        TickClock clock;
        std::int32_t ms;
        std::int64_t ticks;
    };
    constexpr TickClock kStretched = TickClock::Stretched;
    constexpr TickClock kExact = TickClock::Exact;
    // Stretched: 61234 × 90.09 = 5516571.06 becomes 5516571, and -1 ms gives -90.09, cut toward
    // zero to -90. 23837092 ms gives 2147483618.28, under 2^31, while 13 hours (4216212000) needs
    // more than 31 bits. Exact: the largest int32 time times 90 is 193273528230, which needs 64
    // bits.
    const TimeCase cases[] = {
        {kStretched, 0, 0},
        {kStretched, 1, 90},
        {kStretched, 1000, 90090},
        {kStretched, 61234, 5516571},
        {kStretched, -1, -90},
        {kStretched, 23837092, 2147483618},  // the last that fits 31 bits
        {kStretched, 23837093, 2147483708},
        {kStretched, 46800000, 4216212000},  // 13 hours
        {kExact, 0, 0},
        {kExact, 1, 90},
        {kExact, 1000, 90000},
        {kExact, 61234, 5511060},
        {kExact, 7200000, 648000000},  // two hours, to the tick
        {kExact, -1, -90},
        {kExact, 2147483647, 193273528230},  // the largest time, without overflow
    };
    // Each case serves as a start time and as an end time. The derived fields subtract 90, 5643 or
    // 5832 without clamping, so a time of 0 gives negative values.
    for (const TimeCase& c : cases) {
        const PresentationTimes times = computePresentationTimes(c.ms, 0, c.clock);
        EXPECT_EQ(times.startTicks, c.ticks) << c.ms;
        EXPECT_EQ(times.startTicksMinus90, c.ticks - 90) << c.ms;
        EXPECT_EQ(times.startTicksMinus5643, c.ticks - 5643) << c.ms;
        EXPECT_EQ(times.startTicksMinus5832, c.ticks - 5832) << c.ms;
        const PresentationTimes ending = computePresentationTimes(0, c.ms, c.clock);
        EXPECT_EQ(ending.endTicks, c.ticks) << c.ms;
        EXPECT_EQ(ending.endTicksMinus90, c.ticks - 90) << c.ms;
    }
}

// The exact clock changes only the PTS and DTS bytes; the size and every other byte stay as on the
// stretched clock.
TEST_F(DisplaySetWriterTest, ExactClockChangesOnlyTheTimes) {
    MemorySink sink;
    ASSERT_TRUE(writeDisplaySets(sink, at(1000, 2000), palette, *bitmap, {.clock = TickClock::Exact}));
    Bytes exact = sink.bytes();
    const Bytes classic = write(1000, 2000);
    ASSERT_EQ(exact.size(), classic.size());
    // 1000 ms is 90000 ticks (0x15F90), 2000 ms 180000 (0x2BF20).
    EXPECT_EQ(fieldAt(exact, 2, 8), hexBytes("00 01 5F 90 00 01 48 C8"));
    // The clear PCS starts at 117 + 1234, the end of the start set. Its DTS 0x2BEC6 is 180000 -
    // 90, and the start DTS 0x148C8 is 90000 - 5832.
    EXPECT_EQ(fieldAt(exact, 117 + 1234 + 2, 8), hexBytes("00 02 BF 20 00 02 BE C6"));
    // With every time field set to the classic one, the rest is the same.
    for (std::size_t at = 0; at < exact.size(); at += 13 + bigEndian(exact, at + 11, 2))
        std::copy(classic.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  classic.begin() + static_cast<std::ptrdiff_t>(at + 10), exact.begin() + static_cast<std::ptrdiff_t>(at + 2));
    EXPECT_EQ(exact, classic);
}

TEST_F(DisplaySetWriterTest, WritesTheLow32BitsOfEachTime) {
    // With no object data the stream is 1411 - 1234 = 177 bytes, which fixes the segment offsets
    // listed below.
    bitmap->byteCount = 0;
    // Segment offsets with a palette of 2 entries and no object data.
    const std::size_t startPcs = 0, startWds = 32, pds = 55, ods = 80, startEnd = 104, clearPcs = 117,
                      clearWds = 141, clearEnd = 164;
    struct WrittenTimes {
        std::int32_t startMs, endMs;
        const char *startPcsPts, *startPcsDts, *startWdsPts, *pdsPts, *odsPts, *endPts, *clearPcsDts;
    };
    // Negative times are written as the low 32 bits of two's complement: 0 - 5832 as FFFFE938, 0 -
    // 90 as FFFFFFA6, 0 - 5643 as FFFFE9F5. 13 hours gives 4216212000, which is 0xFB4E4A20.
    const WrittenTimes cases[] = {
        {0, 0, "00000000", "FFFFE938", "FFFFFFA6", "FFFFE938", "FFFFE9F5", "FFFFE9F5", "FFFFFFA6"},
        {46800000, 46800000, "FB4E4A20", "FB4E3358", "FB4E49C6", "FB4E3358", "FB4E3415", "FB4E3415", "FB4E49C6"},
    };
    // Per the checks below, the WDS and clear PCS carry PTS time - 90; the PDS, and the DTS of the
    // start PCS, WDS and ODS, carry start - 5832; the ODS and end segment carry start - 5643. The
    // clear WDS and clear end segment take the clear PCS's DTS.
    for (const WrittenTimes& c : cases) {
        const Bytes written = write(c.startMs, c.endMs);
        ASSERT_EQ(written.size(), 177u);
        EXPECT_EQ(fieldAt(written, startPcs + 2, 4), hexBytes(c.startPcsPts));
        EXPECT_EQ(fieldAt(written, startPcs + 6, 4), hexBytes(c.startPcsDts));
        EXPECT_EQ(fieldAt(written, startWds + 2, 4), hexBytes(c.startWdsPts));
        EXPECT_EQ(fieldAt(written, startWds + 6, 4), hexBytes(c.startPcsDts));
        EXPECT_EQ(fieldAt(written, pds + 2, 4), hexBytes(c.pdsPts));
        EXPECT_EQ(fieldAt(written, ods + 2, 4), hexBytes(c.odsPts));
        EXPECT_EQ(fieldAt(written, ods + 6, 4), hexBytes(c.startPcsDts));
        EXPECT_EQ(fieldAt(written, startEnd + 2, 4), hexBytes(c.endPts));
        EXPECT_EQ(fieldAt(written, clearPcs + 2, 4), hexBytes(c.startPcsPts));
        EXPECT_EQ(fieldAt(written, clearPcs + 6, 4), hexBytes(c.clearPcsDts));
        EXPECT_EQ(fieldAt(written, clearWds + 2, 4), hexBytes(c.clearPcsDts));
        EXPECT_EQ(fieldAt(written, clearEnd + 2, 4), hexBytes(c.clearPcsDts));
    }
}

TEST(ToYCrCb, ConvertsWithTruncatedProducts) {
    struct ColourCase {
        std::uint8_t r, g, b, y, cr, cb;
    };
    // Products are cut before they are summed, so mid grey 128 gives Y 127 and the order of the
    // additions can move a result by one.
    const ColourCase cases[] = {
        {0, 0, 0, 0, 128, 128},       {255, 255, 255, 255, 128, 128}, {128, 128, 128, 127, 128, 128},
        {1, 1, 1, 0, 128, 128},       {255, 0, 0, 76, 255, 85},       {0, 255, 0, 149, 22, 44},
        {0, 0, 255, 29, 108, 255},
        // Colours whose results depend on the order of the additions.
        {1, 51, 226, 56, 89, 223},    {1, 3, 3, 2, 127, 128},         {4, 7, 14, 6, 126, 132},
    };
    for (const ColourCase& c : cases) {
        const YCrCb colour = toYCrCb(c.r, c.g, c.b);
        EXPECT_EQ(colour.y, c.y) << +c.r << "," << +c.g << "," << +c.b;
        EXPECT_EQ(colour.cr, c.cr) << +c.r << "," << +c.g << "," << +c.b;
        EXPECT_EQ(colour.cb, c.cb) << +c.r << "," << +c.g << "," << +c.b;
    }
    // The sum for a grey falls just short of its value for 65 of the greys.
    int shortGreys = 0;
    for (int v = 0; v < 256; ++v) {
        const auto grey = static_cast<std::uint8_t>(v);
        const YCrCb colour = toYCrCb(grey, grey, grey);
        // Cutting each product can only lose value, so a grey's Y is either its own value or one
        // below it.
        ASSERT_TRUE(colour.y == v || colour.y == v - 1) << v;
        shortGreys += colour.y == v - 1;
    }
    EXPECT_EQ(shortGreys, 65);
}

TEST_F(DisplaySetWriterTest, PaletteEntriesCarryTheConvertedColourAndAlpha) {
    // Three entries make a body size of 2 + 3 × 5 = 17.
    palette.count = 3;
    setEntry(palette, 0, 255, 255, 255, 255);
    setEntry(palette, 1, 255, 0, 0, 128);
    setEntry(palette, 2, 0, 0, 255, 1);
    const auto [size, entries] = paletteSegment(write(1000, 2000));
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(entries, hexBytes("00 FF 80 80 FF 01 4C FF 55 80 02 1D 6C FF 01"));
}

// Limited range: Y lies in 16 to 235 and Cr and Cb in 16 to 240, with each value rounded to the
// nearest step. FullRange601 gives the same red as the truncating conversion above.
TEST(ToYCrCb, LimitedRangeRoundsToNearestWithinItsRange) {
    struct ColourCase {
        PaletteColours colours;
        std::uint8_t r, g, b, y, cr, cb;
    };
    // Worked by hand: Y = 16 + 219 L / 255, Cr = 128 + 112 (R - L) / (255 (1 - Kr)),
    // Cb = 128 + 112 (B - L) / (255 (1 - Kb)), L = Kr R + Kg G + Kb B.
    const ColourCase cases[] = {
        {PaletteColours::Limited709, 0, 0, 0, 16, 128, 128},      {PaletteColours::Limited709, 255, 255, 255, 235, 128, 128},
        {PaletteColours::Limited709, 255, 0, 0, 63, 240, 102},    {PaletteColours::Limited709, 0, 255, 0, 173, 26, 42},
        {PaletteColours::Limited709, 0, 0, 255, 32, 118, 240},    {PaletteColours::Limited709, 128, 128, 128, 126, 128, 128},
        {PaletteColours::Limited709, 255, 255, 0, 219, 138, 16},  {PaletteColours::Limited709, 0, 255, 255, 188, 16, 154},
        {PaletteColours::Limited601, 0, 0, 0, 16, 128, 128},      {PaletteColours::Limited601, 255, 255, 255, 235, 128, 128},
        {PaletteColours::Limited601, 255, 0, 0, 81, 240, 90},     {PaletteColours::Limited601, 0, 255, 0, 145, 34, 54},
        {PaletteColours::Limited601, 0, 0, 255, 41, 110, 240},    {PaletteColours::Limited601, 255, 255, 0, 210, 146, 16},
        {PaletteColours::FullRange601, 255, 0, 0, 76, 255, 85},
    };
    for (const ColourCase& c : cases) {
        const YCrCb colour = toYCrCb(c.r, c.g, c.b, c.colours);
        const std::string label = std::to_string(+c.r) + "," + std::to_string(+c.g) + "," + std::to_string(+c.b);
        EXPECT_EQ(colour.y, c.y) << label;
        EXPECT_EQ(colour.cr, c.cr) << label;
        EXPECT_EQ(colour.cb, c.cb) << label;
    }
    // Every colour lands inside the limited range, its extremes reached.
    for (const PaletteColours colours : {PaletteColours::Limited601, PaletteColours::Limited709}) {
        int lowY = 255, highY = 0, lowC = 255, highC = 0;
        // Covers all 32768 mixes of 5-bit levels per channel; each level is scaled so that 0 and
        // 255 are both reached.
        for (int v = 0; v < 1 << 15; ++v) {
            const auto level = [&](int shift) { return static_cast<std::uint8_t>(((v >> shift) & 31) * 255 / 31); };
            const YCrCb colour = toYCrCb(level(0), level(5), level(10), colours);
            lowY = std::min<int>(lowY, colour.y), highY = std::max<int>(highY, colour.y);
            lowC = std::min({lowC, +colour.cr, +colour.cb}), highC = std::max({highC, +colour.cr, +colour.cb});
        }
        EXPECT_EQ(std::make_pair(lowY, highY), std::make_pair(16, 235));
        EXPECT_EQ(std::make_pair(lowC, highC), std::make_pair(16, 240));
    }
}

// A whole palette converted at once gives each entry as converted alone,
// and leaves the entries past its count as they were.
TEST(ToYCrCb, APaletteAtOnceIsEachEntryAlone) {
    Palette palette;
    // A count of 255 leaves entry 255 outside the palette. The output is first filled with {1, 2,
    // 3}, so a write past the count would show.
    palette.count = 255;
    for (int k = 0; k < 256; ++k) {
        const auto at = static_cast<std::size_t>(k);
        palette.red[at] = static_cast<std::uint8_t>(k);
        palette.green[at] = static_cast<std::uint8_t>(k * 7);
        palette.blue[at] = static_cast<std::uint8_t>(255 - k * 3);
    }
    for (const PaletteColours colours :
         {PaletteColours::FullRange601, PaletteColours::Limited601, PaletteColours::Limited709}) {
        std::array<YCrCb, 256> converted;
        converted.fill({1, 2, 3});
        toYCrCb(palette, colours, converted);
        // Entries below the count must match the single-colour conversion with the same mode.
        for (std::size_t k = 0; k < 255; ++k) {
            const YCrCb alone = toYCrCb(palette.red[k], palette.green[k], palette.blue[k], colours);
            EXPECT_EQ(std::make_tuple(converted[k].y, converted[k].cr, converted[k].cb),
                      std::make_tuple(alone.y, alone.cr, alone.cb));
        }
        EXPECT_EQ(std::make_tuple(converted[255].y, converted[255].cr, converted[255].cb), std::make_tuple(1, 2, 3));
    }
}

TEST_F(DisplaySetWriterTest, PaletteEntriesTakeTheChosenConversion) {
    palette.count = 3;
    setEntry(palette, 0, 255, 255, 255, 255);
    setEntry(palette, 1, 255, 0, 0, 128);
    setEntry(palette, 2, 0, 0, 255, 1);
    // The picture uses the transparent index, so a fourth entry FF 10 80 80 00 (index 255, Y 16,
    // Cr and Cb 128, alpha 0) is appended: 2 + 4 × 5 = 22. The same bytes appear with the default
    // options in the next test.
    bitmap->usesTransparentIndex = true;
    MemorySink sink;
    ASSERT_TRUE(writeDisplaySets(sink, at(1000, 2000), palette, *bitmap, {.colours = PaletteColours::Limited709}));
    const auto [size, entries] = paletteSegment(sink.bytes());
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(entries, hexBytes("00 EB 80 80 FF 01 3F F0 66 80 02 20 76 F0 01 FF 10 80 80 00"));
}

TEST_F(DisplaySetWriterTest, DefinesTheTransparentIndexWhenThePictureUsesIt) {
    struct PaletteCase {
        std::int32_t count;
        bool transparent;
        std::uint32_t sizeField;
        bool endsWithTransparentEntry;
    };
    // The size field is 2 + 5 × entries. The transparent entry adds one entry only when the
    // palette does not reach index 255: 255 entries plus the transparent one give 0x502 = 2 +
    // 1280, and so do 256 entries with no transparent entry added.
    const PaletteCase cases[] = {
        {0, false, 0x0002, false}, {0, true, 0x0007, true},     {2, false, 0x000C, false},
        {2, true, 0x0011, true},   {255, true, 0x0502, true},   {256, false, 0x0502, false},
        {256, true, 0x0502, false},  // entry 255 is the palette's own
    };
    for (int k = 0; k < 256; ++k) setEntry(palette, k, static_cast<std::uint8_t>(k), 10, 20, 200);
    for (const PaletteCase& c : cases) {
        palette.count = c.count;
        bitmap->usesTransparentIndex = c.transparent;
        const Bytes written = write(1000, 2000);
        const auto [size, entries] = paletteSegment(written);
        EXPECT_EQ(size, c.sizeField) << c.count << " " << c.transparent;
        // Only the palette segment's size changes: 1411 minus the 12-byte body of the 2-entry
        // palette gives 167 + 1234, plus the actual body.
        EXPECT_EQ(written.size(), 167u + 1234u + size - 2) << c.count;
        ASSERT_EQ(entries.size(), size - 2);
        // Each entry's first byte is its index, taken from its position.
        for (std::size_t k = 0; k < static_cast<std::size_t>(c.count); ++k) EXPECT_EQ(entries[k * 5], k);
        if (c.endsWithTransparentEntry) {
            EXPECT_EQ(fieldAt(entries, entries.size() - 5, 5), hexBytes("FF 10 80 80 00")) << c.count;
        } else if (c.count > 0) {
            // Without the transparent entry the last entry is the palette's own: index count - 1
            // and alpha 200.
            EXPECT_EQ(entries[entries.size() - 5], c.count - 1);
            EXPECT_EQ(entries.back(), 200);
        }
    }
}

// Only the low 16 bits are written: x -2 becomes FFFE, and y 70000 becomes 70000 - 65536 = 4464 =
// 0x1170. The video size 720 × 576 becomes 02 D0 02 40.
TEST_F(DisplaySetWriterTest, WritesPositionsAndSizesAsTheirLow16Bits) {
    composition.videoWidth = 720;
    composition.videoHeight = 576;
    composition.x = -2;
    composition.y = 70000;
    composition.pictureWidth = 1;
    composition.pictureHeight = 3;
    bitmap->byteCount = 9;
    const Bytes written = write(1000, 2000);
    EXPECT_EQ(fieldAt(written, 13, 4), hexBytes("02 D0 02 40"));
    EXPECT_EQ(fieldAt(written, 28, 4), hexBytes("FF FE 11 70"));
    EXPECT_EQ(fieldAt(written, 32 + 13, 10), hexBytes("01 01 FF FE 11 70 00 01 00 03"));
    // The ODS starts at 55 + 25, after a 2-entry palette segment. Its body size is 0x14 = 11 + 9
    // and its length field is 0x0D = 9 + 4.
    EXPECT_EQ(fieldAt(written, 55 + 25, 24),
              hexBytes("50 47 00 01 49 DF 00 01 49 22 15 00 14 00 00 00 C0 00 00 0D 00 01 00 03"));
}

}  // namespace
}  // namespace kolvar::test

namespace kolvar::test {
namespace {

// Two pictures: one composition with both objects, two windows, one palette
// (defining the transparent entry when either picture uses it), then each
// object in order; the clear set names both windows again.
TEST(TwoPictureDisplaySets, ComposeTwoObjectsInTwoWindowsWithOnePalette) {
    RleBitmap first;
    first.byteCount = 3;
    first.data[0] = 0x01, first.data[1] = 0x00, first.data[2] = 0x00;
    RleBitmap second;
    second.byteCount = 2;
    second.data[0] = 0x00, second.data[1] = 0x00;
    second.usesTransparentIndex = true;
    Palette palette;
    palette.count = 1;
    palette.red[0] = palette.green[0] = palette.blue[0] = palette.alpha[0] = 255;
    // Both objects share the single palette; the second picture uses the transparent index, so the
    // palette below ends with the transparent entry.
    const auto objects = pairedObjects({9, 9, 10, 20, 1, 1, &first}, {9, 9, 300, 400, 2, 1, &second});
    // Both objects come out forced in the PCS below, with true as the third field.
    const ShownPictures shown{1920, 1080, true, objects};
    MemorySink sink;
    // presentationTimesAt takes ticks directly, so the PCS's PTS is 90000 (0x15F90) with no
    // millisecond conversion.
    ASSERT_TRUE(writeDisplaySets(sink, presentationTimesAt(90000, 180000), shown, palette,
                                 PaletteColours::FullRange601));
    const std::vector<std::uint8_t> expected = hexBytes(
        // PCS at 90000 (DTS - 5832): two composition objects, both forced.
        "50 47 00 01 5F 90 00 01 48 C8 16 00 1B 07 80 04 38 40 00 00 80 00 00 02"
        " 00 00 00 40 00 0A 00 14  00 01 01 40 01 2C 01 90"
        // WDS: two windows.
        " 50 47 00 01 5F 36 00 01 48 C8 17 00 13 02 00 00 0A 00 14 00 01 00 01 01 01 2C 01 90 00 02 00 01"
        // PDS: the entry and the transparent one.
        " 50 47 00 01 48 C8 00 00 00 00 14 00 0C 00 00 00 FF 80 80 FF FF 10 80 80 00"
        // ODS of object 0, then of object 1.
        " 50 47 00 01 49 85 00 01 48 C8 15 00 0E 00 00 00 C0 00 00 07 00 01 00 01 01 00 00"
        " 50 47 00 01 49 85 00 01 48 C8 15 00 0D 00 01 00 C0 00 00 06 00 02 00 01 00 00"
        " 50 47 00 01 49 85 00 00 00 00 80 00 00"
        // Clear set at 180000.
        " 50 47 00 02 BF 20 00 02 BE C6 16 00 0B 07 80 04 38 40 00 01 00 00 00 00"
        " 50 47 00 02 BE C6 00 00 00 00 17 00 13 02 00 00 0A 00 14 00 01 00 01 01 01 2C 01 90 00 02 00 01"
        " 50 47 00 02 BE C6 00 00 00 00 80 00 00");
    EXPECT_EQ(sink.bytes(), expected);

    // Three objects, or none, are more than a display set carries.
    MemorySink refused;
    // The count of objects is checked before any write: three or zero are refused and the sink
    // stays empty.
    const ShownObject three[] = {objects[0], objects[1], objects[1]};
    EXPECT_EQ(writeDisplaySets(refused, presentationTimesAt(0, 1), {1920, 1080, false, three}, palette,
                               PaletteColours::FullRange601)
                  .status,
              DisplaySetsStatus::BeyondSegments);
    EXPECT_EQ(writeDisplaySets(refused, presentationTimesAt(0, 1), {1920, 1080, false, {}}, palette,
                               PaletteColours::FullRange601)
                  .status,
              DisplaySetsStatus::BeyondSegments);
    EXPECT_TRUE(refused.bytes().empty());
}

// The lone picture through the general writer is the classic writer's bytes.
TEST(TwoPictureDisplaySets, ALonePictureInWindowOneIsTheClassicStream) {
    RleBitmap bitmap;
    bitmap.byteCount = 2;
    Palette palette;
    // The fixture's values as an aggregate: a subtitle from 1000 to 2000 ms, a 200 × 50 picture at
    // (100, 900) on 1920 × 1080, not forced, with a default palette and 2 bytes of data.
    Composition composition{1000, 2000, 1920, 1080, 100, 900, false, 200, 50};
    MemorySink classic;
    ASSERT_TRUE(writeDisplaySets(classic, composition, palette, bitmap));
    const ShownObject lone{0, 1, 100, 900, 200, 50, &bitmap};
    MemorySink general;
    // Both writers run on their default clocks, and one object in window 1 must give exactly the
    // single-picture writer's bytes.
    ASSERT_TRUE(writeDisplaySets(general, computePresentationTimes(1000, 2000), {1920, 1080, false, {&lone, 1}},
                                 palette, PaletteColours::FullRange601));
    EXPECT_EQ(general.bytes(), classic.bytes());
}

}  // namespace
}  // namespace kolvar::test
