/*
 * Turns the script's options into the settings that the stream writer, the palette builder and the
 * encoder take: the tick clock, the palette's colour conversion, the colour reduction rule and the
 * run-length byte limit. Each function reads only what it is given and keeps no state.
 */
#include "driver/run_options.h"

namespace kolvar {

namespace {

// Standard definition: PAL's 576 lines and anything smaller.
constexpr std::int32_t kMaxStandardDefinitionLines = 576;

PaletteColours paletteColoursOf(ColoursOption colours, std::int32_t videoHeight) {
    switch (colours) {
        case ColoursOption::Bt601: return PaletteColours::Limited601;
        case ColoursOption::Bt709: return PaletteColours::Limited709;
        case ColoursOption::Auto:
            // Automatic colours go by height alone: a 576-line or 480-line video gets limited
            // BT.601, and 720, 1080 or 2160 lines get limited BT.709.
            return videoHeight <= kMaxStandardDefinitionLines ? PaletteColours::Limited601
                                                              : PaletteColours::Limited709;
        case ColoursOption::Classic: break;
    }
    // Classic leaves the switch and gets full-range BT.601.
    return PaletteColours::FullRange601;
}

}  // namespace

StreamOptions streamOptionsOf(const ScriptSettings& settings) {
    StreamOptions stream;
    // Any timing other than Exact gives the stretched clock.
    stream.clock = settings.options.timing == TimingOption::Exact ? TickClock::Exact : TickClock::Stretched;
    stream.colours = paletteColoursOf(settings.options.colours, settings.videoHeight);
    return stream;
}

ReductionRule reductionRuleOf(const ScriptOptions& options) {
    return options.reduce == ReduceOption::Always ? ReductionRule::Always : ReductionRule::TransparencyFirst;
}

std::int32_t bitmapLimitOf(const ScriptOptions& options) {
    return options.objects == ObjectsOption::Split ? kMaxSplitRleBytes : kMaxRleBytes;
}

}  // namespace kolvar
