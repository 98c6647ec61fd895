// The two PGS display sets of one subtitle: the one that shows it and the
// one that clears the screen again.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/byte_sink.h"

namespace kolvar {

// Ticks are milliseconds times 90.09, truncated toward zero; the offsets
// are taken from those. Each value keeps 64 bits: the stream carries its low
// 32, so negative values come out as two's complement and times up to about
// 13 hours as unsigned 90 kHz values.
PresentationTimes computePresentationTimes(std::int32_t startMs, std::int32_t endMs);

// A palette colour as a PGS palette entry carries it.
struct YCrCb {
    std::uint8_t y = 0;
    std::uint8_t cr = 0;
    std::uint8_t cb = 0;
};
YCrCb toYCrCb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// What one subtitle's display sets say besides its palette and bitmap.
struct Composition {
    std::int32_t startMs = 0;
    std::int32_t endMs = 0;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    std::int32_t x = 0;  // the picture's top left corner on the video
    std::int32_t y = 0;
    bool forced = false;  // shown even when the viewer has subtitles off
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
};

// Appends the start set (PCS, WDS, PDS, ODS, END) and the clear set
// (PCS, WDS, END), one sink write per segment (the PDS and the ODS write
// their head and their body apart). When the bitmap uses the transparent
// index, the PDS also defines that index as fully transparent, unless the
// palette's own 256 entries already define it. Returns false at the first
// write the sink refuses, and without writing anything when the palette
// count or the byte count is beyond what the segments can carry.
bool writeDisplaySets(ByteSink& stream, const Composition& composition, const Palette& palette,
                      const RleBitmap& bitmap);

}  // namespace kolvar
