// What the script's options mean for each step of a subtitle.
#pragma once

#include <cstdint>

#include "image/palette_builder.h"
#include "pgs/display_set_writer.h"
#include "script/script.h"

namespace kolvar {

// The clock and colour conversion of the stream. Automatic colours follow
// the video's height as players do: BT.601 up to 576 lines, BT.709 above.
StreamOptions streamOptionsOf(const ScriptSettings& settings);

ReductionRule reductionRuleOf(const ScriptOptions& options);

// The most run-length code a picture may take: one object segment's worth,
// or with split objects what a decoder's buffer holds.
std::int32_t bitmapLimitOf(const ScriptOptions& options);

}  // namespace kolvar
