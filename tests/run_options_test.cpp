// What the script's options mean for the steps of each subtitle.
#include <gtest/gtest.h>

#include "driver/run_options.h"

namespace kolvar {
namespace {

// An explicit colours choice wins whatever the height: Classic gives FullRange601 even at 1080
// rows, and Bt601 stays Limited601 at 2160. Auto picks by height alone, so 576 rows still give
// Limited601 and 577 already gives Limited709.
TEST(RunOptions, ColoursFollowTheChoiceOrTheVideoHeight) {
    struct ColoursCase {
        ColoursOption option;
        std::int32_t videoHeight;
        PaletteColours colours;
    };
    const ColoursCase cases[] = {
        {ColoursOption::Classic, 1080, PaletteColours::FullRange601},
        {ColoursOption::Bt601, 2160, PaletteColours::Limited601},
        {ColoursOption::Bt709, 480, PaletteColours::Limited709},
        {ColoursOption::Auto, 480, PaletteColours::Limited601},
        {ColoursOption::Auto, 576, PaletteColours::Limited601},  // PAL, the largest standard definition
        {ColoursOption::Auto, 577, PaletteColours::Limited709},
        {ColoursOption::Auto, 720, PaletteColours::Limited709},
        {ColoursOption::Auto, 2160, PaletteColours::Limited709},
    };
    // Each case sets only the height and the colours option on default settings, so every other
    // option keeps its default. The height is streamed into a failure message to tell the cases
    // apart.
    for (const ColoursCase& c : cases) {
        ScriptSettings settings;
        settings.videoHeight = c.videoHeight;
        settings.options.colours = c.option;
        EXPECT_EQ(streamOptionsOf(settings).colours, c.colours) << c.videoHeight;
    }
}

TEST(RunOptions, ClassicOptionsKeepEveryStepAsItWas) {
    // Default-constructed settings stand for a script without options: a stretched clock,
    // transparency-first reduction and the plain kMaxRleBytes limit.
    const ScriptSettings classic;
    EXPECT_EQ(streamOptionsOf(classic).clock, TickClock::Stretched);
    EXPECT_EQ(reductionRuleOf(classic.options), ReductionRule::TransparencyFirst);
    EXPECT_EQ(bitmapLimitOf(classic.options), kMaxRleBytes);

    ScriptSettings modern;
    // The four values follow the option struct's order: timing, colours, objects, reduce. Split
    // objects are what raise the bitmap limit to kMaxSplitRleBytes.
    modern.options = {TimingOption::Exact, ColoursOption::Bt709, ObjectsOption::Split, ReduceOption::Always};
    EXPECT_EQ(streamOptionsOf(modern).clock, TickClock::Exact);
    EXPECT_EQ(reductionRuleOf(modern.options), ReductionRule::Always);
    EXPECT_EQ(bitmapLimitOf(modern.options), kMaxSplitRleBytes);
}

}  // namespace
}  // namespace kolvar
