#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "driver/subtitle_messages.h"
#include "image/palette_builder.h"
#include "image/picture_pair.h"
#include "support/recording_console.h"
#include "support/lcg.h"
#include "support/reference_palette.h"
#include "support/run_pictures.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

using Rows = std::vector<std::vector<Colour>>;

constexpr Colour kClear = {90, 91, 92, 0};  // transparent, colour bytes not zero

// Colour number i of a set of distinct opaque colours.
Colour distinct(int i) { return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 77, 255}; }

std::vector<Colour> distinctRun(int first, int count) {
    std::vector<Colour> run;
    for (int i = first; i < first + count; ++i) run.push_back(distinct(i));
    return run;
}

std::vector<Colour> concat(std::vector<std::vector<Colour>> parts) {
    std::vector<Colour> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A picture from rows of colours; short rows are padded with kClear.
RgbaImage pictureOf(const Rows& rows) {
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    RgbaImage image = makeBlankImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const Colour c = x < rows[y].size() ? rows[y][x] : kClear;
            std::copy(c.begin(), c.end(), image.row(static_cast<std::int32_t>(y)) + x * 4);
        }
    return image;
}

std::vector<Colour> entriesOf(const Palette& palette) {
    std::vector<Colour> entries;
    for (int i = 0; i < palette.count; ++i)
        entries.push_back({palette.red[i], palette.green[i], palette.blue[i], palette.alpha[i]});
    return entries;
}

void expectUnusedEntriesZero(const Palette& palette) {
    for (int i = palette.count; i < 256; ++i) {
        ASSERT_EQ(palette.red[i] | palette.green[i] | palette.blue[i] | palette.alpha[i], 0) << "entry " << i;
    }
}

QuantiserReport leaveUnchanged(RgbaImage&) { return {}; }

// Builds, then reports as a run does; true when the subtitle goes on.
bool buildAndReport(RgbaImage& image, std::string_view name, Palette& palette, Console& console,
                    const ColourReduction& reduce, ReductionRule rule = ReductionRule::TransparencyFirst) {
    return reportPalette(buildPalette(image, palette, reduce, rule), name, image, console);
}

// Paints every visible pixel one colour: whatever the picture had, one
// colour remains.
QuantiserReport paintOneColour(RgbaImage& image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        if (image.pixels[i + 3] != 0) std::copy_n(Colour{1, 2, 3, 255}.begin(), 4, image.pixels.begin() + i);
    return {};
}

class PaletteBuilderTest : public ::testing::Test {
protected:
    bool build(RgbaImage& image, const ColourReduction& reduce = leaveUnchanged, std::string_view name = "sub.png",
               ReductionRule rule = ReductionRule::TransparencyFirst) {
        return buildAndReport(
            image, name, palette, console,
            [&](RgbaImage& picture) {
                ++reductions;
                return reduce(picture);
            },
            rule);
    }

    RecordingConsole console;
    Palette palette;
    int reductions = 0;
};

struct SurveyCase {
    const char* name;
    Rows rows;
    bool built;
    int reductions;
    int count;
    int reductionsAlways;  // with ReductionRule::Always
};

// Which pictures are reduced and which fit, with a reduction step that
// changes nothing: the outcome then depends on the two passes alone. The
// rule that always reduces a picture that does not fit reduces more of
// them, and judges each the same way.
TEST_F(PaletteBuilderTest, SurveyDecidesOnReductionAndFinalPassOnSuccess) {
    const std::vector<SurveyCase> cases = {
        {"every pixel transparent", {{kClear, kClear, kClear}, {kClear, kClear, kClear}}, true, 0, 0, 0},
        {"256 colours, no transparency", {distinctRun(0, 128), distinctRun(128, 128)}, true, 0, 256, 0},
        {"255 colours and transparency", {concat({distinctRun(0, 255), {kClear}})}, true, 0, 255, 0},
        {"256 colours, transparency in a surveyed row", {concat({{kClear}, distinctRun(0, 256)})}, false, 1, 256, 1},
        {"palette full mid-row, transparency later in that row", {concat({distinctRun(0, 256), {kClear}})}, false, 1,
         256, 1},
        {"300 colours, no transparency", {distinctRun(0, 150), distinctRun(150, 150)}, false, 0, 256, 1},
        {"256 colours in row 0, transparency only below",
         {distinctRun(0, 256), concat({{kClear}, distinctRun(0, 255)})},
         false, 0, 256, 1},
        {"transparent pixel before the 257th colour", {concat({distinctRun(0, 256), {kClear}, {distinct(256)}})},
         false, 1, 256, 1},
        {"transparent pixel after the 257th colour", {concat({distinctRun(0, 256), {distinct(256)}, {kClear}})},
         false, 0, 256, 1},
    };
    for (const SurveyCase& c : cases) {
        SCOPED_TRACE(c.name);
        reductions = 0;
        RgbaImage image = pictureOf(c.rows);
        EXPECT_EQ(build(image), c.built);
        EXPECT_EQ(reductions, c.reductions);
        EXPECT_EQ(palette.count, c.count);
        reductions = 0;
        EXPECT_EQ(build(image, leaveUnchanged, "sub.png", ReductionRule::Always), c.built);
        EXPECT_EQ(reductions, c.reductionsAlways);
        EXPECT_EQ(palette.count, c.count);
    }
}

// With the real quantiser: a gradient of 800 opaque colours above
// transparent rows is refused by the classic rule, which fills the palette
// before it meets transparency, and reduced when asked always.
TEST(BuildPalette, AlwaysReducesWhereverTheTransparencyIs) {
    const RgbaImage tall = makeGradientAboveTransparency();
    for (const ReductionRule rule : {ReductionRule::TransparencyFirst, ReductionRule::Always}) {
        RgbaImage picture = tall;
        Palette palette;
        const PaletteResult result = buildPalette(picture, palette, rule);
        const bool always = rule == ReductionRule::Always;
        EXPECT_EQ(result.status, always ? PaletteStatus::Built : PaletteStatus::TooManyColours);
        EXPECT_EQ(result.reduction.has_value(), always);
        if (!always) continue;
        EXPECT_GT(palette.count, 1);
        EXPECT_LE(palette.count, 255);
        // Every pixel now has a colour of the palette, or is transparent.
        RgbaImage again = picture;
        Palette rebuilt;
        EXPECT_EQ(buildPalette(again, rebuilt, ReductionRule::TransparencyFirst).colourCount, palette.count);
    }
}

// The final pass reads the picture as the reduction left it.
TEST_F(PaletteBuilderTest, FinalPassJudgesThePictureAfterReduction) {
    RgbaImage image = pictureOf({concat({{kClear}, distinctRun(0, 256)}), distinctRun(256, 40)});
    EXPECT_TRUE(build(image, paintOneColour, "reduced.png"));
    EXPECT_EQ(reductions, 1);
    EXPECT_EQ(entriesOf(palette), (std::vector<Colour>{{1, 2, 3, 255}}));
    expectUnusedEntriesZero(palette);
    EXPECT_EQ(console.outText(), "Info: the png file \"reduced.png\" has 1 color(s); size: 257x2\n");
    EXPECT_TRUE(console.pauses().empty());
}

TEST_F(PaletteBuilderTest, TooManyColoursPrintsTheErrorAndWaitsForAKey) {
    RgbaImage image = pictureOf({distinctRun(0, 150), distinctRun(150, 150)});
    EXPECT_FALSE(build(image, leaveUnchanged, "caf\xC3\xA9 1.png"));
    EXPECT_EQ(console.outText(), "Error: the png file \"caf\xC3\xA9 1.png\" has more than 256 colors\n");
    EXPECT_EQ(console.errText(), "");
    EXPECT_EQ(console.pauses(), (std::vector<std::string>{"key"}));
}

TEST_F(PaletteBuilderTest, AFullyTransparentPictureHasAnEmptyPaletteAndSucceeds) {
    RgbaImage image = pictureOf({{kClear, kClear, kClear, kClear}, {kClear}, {kClear}});
    EXPECT_TRUE(build(image, leaveUnchanged, "empty.png"));
    EXPECT_EQ(palette.count, 0);
    expectUnusedEntriesZero(palette);
    EXPECT_EQ(console.outText(), "Info: the png file \"empty.png\" has 0 color(s); size: 4x3\n");
    EXPECT_TRUE(console.pauses().empty());
}

// Through the public form, which hands the picture to the real quantiser
// only when the survey calls for it; these pictures never do.
// A full palette gives up its colour nearest another, in both pictures:
// built again, the palette holds the other 255 in their order, and the
// last index is free. A palette with room is left as it is.
TEST(BuildPalette, MergingTheNearestColoursFreesTheLastIndex) {
    // 256 colours far apart but for two: colour 200 and, one blue level
    // from it, a colour seen last (in the second picture).
    std::vector<Colour> colours;
    for (int i = 0; i < 255; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), 0, 255});
    const Colour nearTwoHundred = {200, static_cast<std::uint8_t>(200 * 7), 1, 255};
    RgbaImage first = pictureOf({std::vector<Colour>(colours.begin(), colours.begin() + 128)});
    std::vector<Colour> secondRow(colours.begin() + 128, colours.end());
    secondRow.push_back(nearTwoHundred);
    RgbaImage second = pictureOf({secondRow});
    Palette palette;
    ASSERT_EQ(buildSharedPalette(first, second, palette, ReductionRule::Always).status, PaletteStatus::Built);
    ASSERT_EQ(palette.count, 256);

    const std::array<RgbaImage*, 2> pictures{&first, &second};
    mergeNearestColours(palette, pictures);
    ASSERT_EQ(buildSharedPalette(first, second, palette, ReductionRule::Always).status, PaletteStatus::Built);
    EXPECT_EQ(entriesOf(palette), colours);
    const std::uint8_t* last = second.row(0) + (second.width - 1) * 4;
    EXPECT_EQ((Colour{last[0], last[1], last[2], last[3]}), colours[200]);

    const Palette untouched = palette;
    const RgbaImage before = first;
    mergeNearestColours(palette, pictures);
    EXPECT_EQ(first.pixels, before.pixels);
    EXPECT_EQ(entriesOf(palette), entriesOf(untouched));
}

TEST(BuildPalette, ListsColoursInOrderOfFirstOccurrenceWithAlphaPartOfTheColour) {
    const Colour a = {10, 20, 30, 255}, b = {10, 20, 30, 128}, c = {0, 0, 0, 1}, d = {255, 255, 255, 255};
    RgbaImage image = pictureOf({{a, b, a}, {c, a, d}, {kClear, d, b}});
    Palette palette;
    // Left over from an earlier picture: the build must start from nothing.
    palette.count = 200;
    palette.red.fill(7);
    palette.alpha.fill(9);
    RecordingConsole console;
    const PaletteResult result = buildPalette(image, palette);
    EXPECT_EQ(result.status, PaletteStatus::Built);
    EXPECT_EQ(result.colourCount, 4);
    EXPECT_FALSE(result.reduction.has_value());
    EXPECT_TRUE(reportPalette(result, "order.png", image, console));
    EXPECT_EQ(entriesOf(palette), (std::vector<Colour>{a, b, c, d}));
    expectUnusedEntriesZero(palette);
    EXPECT_EQ(console.outText(), "Info: the png file \"order.png\" has 4 color(s); size: 3x3\n");
}

// A pool of distinct visible colours that also differ in one byte only
// (alpha included), so a lookup that ignores a byte would be caught.
std::vector<Colour> colourPool(int size) {
    std::vector<Colour> pool;
    for (int i = 0; i < size; ++i) {
        const auto low = static_cast<std::uint8_t>(i), high = static_cast<std::uint8_t>(i >> 8);
        switch (i % 4) {
            case 0: pool.push_back({low, high, 0, 255}); break;
            case 1: pool.push_back({high, low, 0, 255}); break;
            case 2: pool.push_back({0, high, low, 1}); break;
            default: pool.push_back({low, high, 0, static_cast<std::uint8_t>(128 + (i >> 8))}); break;
        }
    }
    return pool;
}

// Runs of random lengths up to maxRun, so stretches of one colour or of
// transparency end at every offset and fresh lookups happen between them;
// transparent pixels carry random colour bytes.
RgbaImage randomPicture(Lcg& random, int width, int height, int colours, int transparentPercent,
                        int firstRowWithTransparency, int maxRun) {
    const std::vector<Colour> pool = colourPool(colours);
    const auto nextColour = [&](std::int32_t y) -> Colour {
        const Colour colour = pool[random.below(static_cast<std::uint32_t>(pool.size()))];
        if (y < firstRowWithTransparency || static_cast<int>(random.below(100)) >= transparentPercent) return colour;
        const auto red = static_cast<std::uint8_t>(random.below(256));
        const auto green = static_cast<std::uint8_t>(random.below(256));
        return {red, green, static_cast<std::uint8_t>(random.below(256)), 0};
    };
    const auto runLength = [&] {
        return 1 + random.below(random.below(2) == 0 ? 1 : static_cast<std::uint32_t>(maxRun));
    };
    return paintRuns(width, height, nextColour, runLength);
}

// Keeps two bits per colour channel and makes visible pixels opaque: at
// most 64 colours remain.
QuantiserReport posterise(RgbaImage& image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] == 0) continue;
        for (int k = 0; k < 3; ++k) image.pixels[i + k] &= 0xC0;
        image.pixels[i + 3] = 255;
    }
    return {};
}

struct BuildOutcome {
    bool built;
    Palette palette;
    std::string out;
    std::vector<std::string> pauses;
    int reductions;
    std::vector<std::uint8_t> pixels;
};

template <typename Builder>
BuildOutcome outcomeOf(const RgbaImage& original, QuantiserReport (*reduce)(RgbaImage&), Builder builder) {
    RgbaImage image = original;
    BuildOutcome outcome{};
    outcome.palette.red.fill(5);  // stale entries that both must clear
    RecordingConsole console;
    outcome.built = builder(image, "same.png", outcome.palette, console, [&](RgbaImage& picture) {
        ++outcome.reductions;
        return reduce(picture);
    });
    outcome.out = console.outText();
    outcome.pauses = console.pauses();
    outcome.pixels = image.pixels;
    return outcome;
}

std::vector<RgbaImage> variedPictures() {
    std::vector<RgbaImage> pictures;
    Lcg random(2024);
    const std::pair<int, int> sizes[] = {{1, 1}, {7, 3}, {16, 16}, {40, 30}, {257, 2}, {300, 1}, {3, 200}};
    for (const auto& [width, height] : sizes)
        for (const int colours : {1, 2, 255, 256, 257, 300, 2000})
            for (const int transparentPercent : {0, 5, 95, 100})
                for (const int firstRow : {0, 1})
                    for (const int maxRun : {6, 40}) {
                        if (transparentPercent == 0 && firstRow == 1) continue;
                        pictures.push_back(
                            randomPicture(random, width, height, colours, transparentPercent, firstRow, maxRun));
                    }
    // The early stops, exactly placed.
    const Rows earlyStops[] = {
        {concat({distinctRun(0, 256), {kClear}, {distinct(256)}})},
        {concat({distinctRun(0, 256), {distinct(256)}, {kClear}})},
        {distinctRun(0, 256), concat({{kClear}, distinctRun(0, 255)})},
        {concat({{kClear}, distinctRun(0, 256)}), distinctRun(0, 3)},
        {distinctRun(0, 255), concat({{kClear}, distinctRun(254, 2)})},
    };
    for (const Rows& rows : earlyStops) pictures.push_back(pictureOf(rows));
    pictures.push_back(makeTextLine(240, 40, TextStyle::Plain));
    pictures.push_back(makeTextLine(240, 40, TextStyle::Outlined));
    pictures.push_back(makeFullFrame(320, 180, 240, 30, TextStyle::Plain));
    pictures.push_back(makeFullFrame(320, 180, 240, 30, TextStyle::Outlined));
    return pictures;
}

// The hashed lookups must give exactly what a palette search from entry 0
// upwards gives: result, every palette byte, messages, pauses, and when the
// reduction runs.
TEST(BuildPalette, AgreesWithThePlainLinearSearchOnVariedPictures) {
    const std::vector<RgbaImage> pictures = variedPictures();
    int failures = 0, reduced = 0;
    for (std::size_t p = 0; p < pictures.size(); ++p)
        for (auto reduce : {leaveUnchanged, posterise}) {
            SCOPED_TRACE("picture " + std::to_string(p));
            const BuildOutcome fast =
                outcomeOf(pictures[p], reduce, [](auto&&... args) { return buildAndReport(args...); });
            const BuildOutcome plain =
                outcomeOf(pictures[p], reduce, [](auto&&... args) { return referenceBuildPalette(args...); });
            ASSERT_EQ(fast.built, plain.built);
            ASSERT_EQ(fast.palette.count, plain.palette.count);
            ASSERT_EQ(fast.palette.red, plain.palette.red);
            ASSERT_EQ(fast.palette.green, plain.palette.green);
            ASSERT_EQ(fast.palette.blue, plain.palette.blue);
            ASSERT_EQ(fast.palette.alpha, plain.palette.alpha);
            ASSERT_EQ(fast.out, plain.out);
            ASSERT_EQ(fast.pauses, plain.pauses);
            ASSERT_EQ(fast.reductions, plain.reductions);
            ASSERT_EQ(fast.pixels, plain.pixels);
            failures += fast.built ? 0 : 1;
            reduced += fast.reductions;
        }
    // The set must reach every path: successes, failures and reductions.
    EXPECT_GT(failures, 10);
    EXPECT_GT(reduced, 10);
    EXPECT_LT(failures, static_cast<int>(pictures.size()));
}

}  // namespace
}  // namespace kolvar::test
