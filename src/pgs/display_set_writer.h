// The two PGS display sets of one subtitle: the one that shows it and the
// one that clears the screen again.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/byte_sink.h"

namespace kolvar {

// How milliseconds become 90 kHz ticks.
enum class TickClock {
    Stretched,  // times 90.09, truncated toward zero: the clock stretched by 1.001
    Exact,      // times 90, exactly
};

// How palette colours become Y, Cr, Cb.
enum class PaletteColours {
    FullRange601,  // full-range BT.601 with truncation, as streams always had it
    Limited601,    // limited range (Y 16-235, Cr and Cb 16-240), BT.601, rounded
    Limited709,    // the same with BT.709 coefficients, as HD players read it
};

// The choices a run makes for the whole stream; the defaults give the
// stream every earlier version wrote.
struct StreamOptions {
    TickClock clock = TickClock::Stretched;
    PaletteColours colours = PaletteColours::FullRange601;
};

// The offsets are taken from the start and end ticks. Each value keeps 64
// bits: the stream carries its low 32, so negative values come out as two's
// complement and times up to about 13 hours as unsigned 90 kHz values.
PresentationTimes computePresentationTimes(std::int32_t startMs, std::int32_t endMs,
                                           TickClock clock = TickClock::Stretched);

// A palette colour as a PGS palette entry carries it.
struct YCrCb {
    std::uint8_t y = 0;
    std::uint8_t cr = 0;
    std::uint8_t cb = 0;
};
YCrCb toYCrCb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
YCrCb toYCrCb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, PaletteColours colours);
// The palette's first count entries, each as toYCrCb gives it; the
// conversion is chosen once for the whole palette.
void toYCrCb(const Palette& palette, PaletteColours colours, std::span<YCrCb> out);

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

// What became of a subtitle's display sets. True when they were written.
enum class DisplaySetsStatus {
    Written,
    BeyondSegments,  // a palette, object count or code size the segments cannot carry; nothing written
    SinkRefused,     // the sink refused a write; what came before it stays written
};
struct DisplaySetsResult {
    DisplaySetsStatus status = DisplaySetsStatus::Written;
    explicit operator bool() const { return status == DisplaySetsStatus::Written; }
};

// Appends the start set (PCS, WDS, PDS, ODS, END) and the clear set
// (PCS, WDS, END), one sink write per segment (the PDS and the ODS write
// their head and their body apart). A bitmap beyond what one object
// segment carries continues over as many object segments as it needs. When
// the bitmap uses the transparent index, the PDS also defines that index as
// fully transparent, unless the palette's own 256 entries already define
// it. Stops at the first write the sink refuses (SinkRefused), and writes
// nothing when the palette count or the byte count is beyond what the
// segments can carry (BeyondSegments).
DisplaySetsResult writeDisplaySets(ByteSink& stream, const Composition& composition, const Palette& palette,
                                   const RleBitmap& bitmap, const StreamOptions& options = {});

// The times of a subtitle shown from startTicks up to endTicks, with the
// same offsets as computePresentationTimes gives.
PresentationTimes presentationTimesAt(std::int64_t startTicks, std::int64_t endTicks);

// One picture of a display set: an object shown in a window of its own
// size at its place.
struct ShownObject {
    std::uint16_t objectId = 0;
    std::uint8_t windowId = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const RleBitmap* bitmap = nullptr;
};

// What a subtitle's display sets show: one or two pictures (windows must
// not overlap), all with the one palette.
struct ShownPictures {
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    bool forced = false;
    std::span<const ShownObject> objects;
};

// The same display sets at given times, for one or two pictures: the start
// set composes every object into its window (objects in order in the
// composition, the window and the object segments), the clear set names
// the same windows. A lone picture written this way as object 0 in window 1
// gives exactly the bytes of the writer above.
DisplaySetsResult writeDisplaySets(ByteSink& stream, const PresentationTimes& times, const ShownPictures& shown,
                                   const Palette& palette, PaletteColours colours);

// Two pictures as objects 0 and 1 in windows 0 and 1.
std::array<ShownObject, 2> pairedObjects(const ShownObject& first, const ShownObject& second);

}  // namespace kolvar
