// The two PGS display sets of one subtitle: the one that shows it and the
// one that clears the screen again.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/byte_sink.h"
#include "script/script.h"

namespace kolvar {

PresentationTimes computePresentationTimes(std::int32_t startMs, std::int32_t endMs);

// Appends the start set (PCS, WDS, PDS, ODS, END) and the clear set
// (PCS, WDS, END). False when the sink failed to take any of the bytes.
bool writeDisplaySets(ByteSink& stream, std::int32_t startMs, std::int32_t endMs, const DecodedEntry& entry,
                      const ScriptSettings& settings, const RgbaImage& image, const Palette& palette,
                      const RleBitmap& bitmap);

}  // namespace kolvar
