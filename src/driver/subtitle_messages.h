// What the driver says about one subtitle, from the steps' results.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"
#include "image/palette_builder.h"
#include "pgs/pgs.h"
#include "pgs/rle_encoder.h"
#include "platform/console.h"
#include "script/script.h"

namespace kolvar {

// "Info: including subtitle %d... (%d:%02d:%02d.%03d - %d:%02d:%02d.%03d)\n",
// with " forced" before the closing parenthesis for a forced subtitle.
std::string includingLine(std::int32_t number, const ClockTime& start, const ClockTime& end, bool forced);

// A time as the including line shows it: h:mm:ss.mmm.
std::string clockTimeText(const ClockTime& time);

// The colour reduction's two progress lines (stderr) when it ran.
void reportReduction(const PaletteResult& result, Console& console);

// The colour reduction's two progress lines (stderr) when it ran, then the
// palette's outcome: its size, or the refusal and the key pause. True when
// the subtitle goes on.
bool reportPalette(const PaletteResult& result, std::string_view imageName, const RgbaImage& image,
                   Console& console);

// The colour reduction's progress lines, then the palette two pictures
// share: its size, or its refusal. True when the subtitle goes on.
bool reportSharedPalette(const PaletteResult& result, const std::array<std::string_view, 2>& names,
                         const std::array<const RgbaImage*, 2>& images, Console& console);

// A picture with no rows is refused without a word; one whose code is too
// long is refused with its size and the key pause, and, when split objects
// would have kept it, a warning that says so (subtitle `number`). True
// when the subtitle goes on.
bool reportBitmap(RleStatus status, const RleBitmap& bitmap, std::int32_t number, Console& console);

}  // namespace kolvar
