// Compliant streams as FFmpeg's PGS decoder reads them: each subtitle
// appears at its start tick with exactly its pixels, also where it replaces
// the one before or was decoded in an earlier display set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "pgs/compliant_writer.h"
#include "support/compliant_pictures.h"
#include "support/ffmpeg.h"
#include "support/memory_sink.h"
#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

constexpr std::int64_t kSecond = 90000;
constexpr int kWidth = 1920, kHeight = 1080;

struct Shown {
    std::int32_t number;
    std::int64_t start, end;
    std::vector<Picture> pictures;
};

// Counts the canvas pixels that differ from what the pictures show in the
// colours FFmpeg gives the palette's entries: alpha everywhere, colour
// where visible.
int wrongPixels(const std::vector<std::uint8_t>& canvas, const std::vector<Picture>& pictures) {
    const Palette palette = threeColours();
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
    for (const Picture& p : pictures)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const std::uint8_t entry = entryAt(p.content, x, y);
                std::uint8_t* out = &expected[(static_cast<std::size_t>(p.y + y) * kWidth + p.x + x) * 4];
                if (entry == kTransparentIndex) continue;
                const YCrCb c = toYCrCb(palette.red[entry], palette.green[entry], palette.blue[entry],
                                        PaletteColours::Limited709);
                const FfmpegRgb rgb = ffmpegPaletteColour(c.y, c.cr, c.cb, true);
                out[0] = static_cast<std::uint8_t>(rgb.b);
                out[1] = static_cast<std::uint8_t>(rgb.g);
                out[2] = static_cast<std::uint8_t>(rgb.r);
                out[3] = palette.alpha[entry];
            }
    int wrong = 0;
    for (std::size_t k = 0; k < expected.size(); k += 4) {
        const bool alpha = canvas[k + 3] == expected[k + 3];
        const bool colour = expected[k + 3] == 0 || std::equal(&expected[k], &expected[k + 3], &canvas[k]);
        wrong += alpha && colour ? 0 : 1;
    }
    return wrong;
}

TEST(CompliantFfmpeg, EverySubtitleShowsAtItsTickWithItsPixels) {
    ASSERT_TRUE(haveFfmpeg()) << "the round trip needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    const Picture bottom{100, 900, 200, 40, Content::Pattern};
    const Picture wide{300, 950, 1200, 60, Content::Pattern};
    const Picture top{800, 50, 300, 40, Content::Pattern};
    // Decoded in 563 ticks, its window written in 433: more than the
    // 900 ticks the subtitle before it lasts.
    const Picture large{100, 900, 1000, 100, Content::Pattern};
    const std::vector<Shown> film = {
        {1, kSecond, 2 * kSecond, {bottom}},
        {2, 2 * kSecond, 2 * kSecond + 900, {wide}},  // replaces the first
        {3, 2 * kSecond + 900, 3 * kSecond, {large}},  // decoded while the second is shown
        {4, 4 * kSecond, 5 * kSecond, {top, wide}},
        {5, 5 * kSecond, 6 * kSecond, {wide}},
        {6, 6 * kSecond + 3754, 7 * kSecond, {top}},  // a frame after the one before
        // The windows take 237 ticks to write, its picture 405 to decode:
        // decoded in the clear before it.
        {7, 7 * kSecond + 400, 8 * kSecond, {wide}},
    };
    CompliantWriter writer(kWidth, kHeight, PaletteColours::Limited709);
    MemorySink sink;
    for (const Shown& s : film) ASSERT_TRUE(writer.add(compliantSubtitle(s.number, s.start, s.end, s.pictures), sink));
    ASSERT_TRUE(writer.finish(sink));
    const std::vector<ScheduleChange> changes = writer.takeChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].number, 3);
    EXPECT_EQ(changes[0].kind, ScheduleChangeKind::DecodedEarlier);
    EXPECT_EQ(changes[1].number, 7);
    EXPECT_EQ(changes[1].kind, ScheduleChangeKind::DecodedEarlier);

    const inspect::Inspection inspection = inspect::inspectStream(sink.bytes(), {});
    EXPECT_EQ(inspection.findings.count(inspect::Severity::Error), 0u);
    EXPECT_EQ(inspection.findings.count(inspect::Severity::Warning), 0u);

    TempDir dir;
    const std::string sup =
        dir.write("film.sup", {reinterpret_cast<const char*>(sink.bytes().data()), sink.bytes().size()});
    for (const Shown& s : film) {
        SCOPED_TRACE(s.number);
        const std::vector<std::uint8_t> canvas = decodeCanvas(dir, sup, kWidth, kHeight, s.start);
        ASSERT_EQ(canvas.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
        EXPECT_EQ(wrongPixels(canvas, s.pictures), 0);
    }
}

}  // namespace
}  // namespace kolvar::test
