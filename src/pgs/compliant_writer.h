// The compliant layout: a stream that keeps every rule of the decoding
// model players are built to. Subtitles that follow too closely for an
// epoch of their own share one; its windows are set once, objects are
// decoded while the subtitle before is shown, and every timestamp comes
// from the work of its display set. docs/compliant-layout.md tells how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"
#include "pgs/display_set_writer.h"
#include "platform/byte_sink.h"

namespace kolvar {

// A picture of a subtitle in the compliant layout: already inside the video,
// 8 to 4096 pixels on each side, its code within the coded-data buffer.
struct CompliantObject {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> code;  // the run-length code (RleBitmap data, byteCount bytes), owned
    bool usesTransparentIndex = false;
};

struct CompliantSubtitle {
    std::int32_t number = 0;      // the caller's name for it, carried in the writer's reports
    std::int64_t startTicks = 0;  // 90 kHz, as the caller's clock option computed them
    std::int64_t endTicks = 0;    // > startTicks
    bool forced = false;
    Palette palette;                       // straight RGBA colours (image/image.h)
    std::vector<CompliantObject> objects;  // one or two, not overlapping
};

// Every change the writer makes to what was asked, in order.
enum class ScheduleChangeKind {
    DecodedEarlier,  // its object is decoded `ticks` before its own display set would allow (visible time unchanged)
    ShownLater,      // shown `ticks` later than timed (its end unchanged)
    Dropped,         // cannot be shown within the rules at all (`ticks` is 0)
    EndedLater,      // on screen `ticks` past its end: see `replacement`
};
// What became of the subtitle meant to replace an EndedLater one at its end.
enum class Replacement {
    LeftOut,     // dropped: this one is cleared as soon after its end as the rules allow
    ShownLater,  // shown later: this one stays until then (a frame at most), or is cleared as soon as it can be
};
struct ScheduleChange {
    std::int32_t number = 0;
    ScheduleChangeKind kind{};
    std::int64_t ticks = 0;
    Replacement replacement = Replacement::LeftOut;  // EndedLater only
    // ShownLater only: it was to join the run before, which already held
    // the most code the writer keeps back, so it opens an epoch of its own.
    bool afterHeldCodeCut = false;
};

// Writes subtitles, taken in time order (start times not decreasing, not
// overlapping: the caller trims), as a stream that keeps every rule of the
// decoding model. It holds subtitles back until it knows how their epoch
// ends, so bytes (and the changes made to those subtitles) appear later
// than `add` calls; `finish` writes the rest. After a refused write every
// later call returns false and writes nothing.
class CompliantWriter {
public:
    // The code held back for one run of epochs, at the most. A run of
    // subtitles too close for epochs of their own that would hold more is
    // cut: the next subtitle starts an epoch, later if its gap is too
    // short. Hundreds of typical subtitles fit.
    static constexpr std::size_t kMaxHeldCodeBytes = std::size_t{64} << 20;

    // colours: Limited601 or Limited709, as players read the video.
    CompliantWriter(std::int32_t videoWidth, std::int32_t videoHeight, PaletteColours colours,
                    std::size_t maxHeldCodeBytes = kMaxHeldCodeBytes);
    ~CompliantWriter();
    CompliantWriter(const CompliantWriter&) = delete;
    CompliantWriter& operator=(const CompliantWriter&) = delete;

    // False when the sink refused a write (what came before stays written).
    bool add(CompliantSubtitle subtitle, ByteSink& stream);
    bool finish(ByteSink& stream);
    // The changes made since the last call, in subtitle order.
    std::vector<ScheduleChange> takeChanges();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kolvar
