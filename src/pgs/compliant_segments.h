// The segments of a planned display set: their sizes, as the coded-data
// feed counts them, and their bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pgs/compliant_plan.h"
#include "platform/byte_sink.h"

namespace kolvar::compliant {

// A segment taken from the coded-data buffer at its DTS, header included.
struct Drain {
    std::int64_t dts = 0;
    std::int64_t bytes = 0;
};

// The drains of a set, in stream order; out is cleared first.
void drainsOf(const PlannedSet& set, std::span<const CompliantSubtitle> subtitles, std::size_t windowCount,
              std::vector<Drain>& out);

// Feeds the set's drains to feed; false at the first the buffer cannot
// give, with the bytes short and whether the buffer was full at the set's
// first drain (then no later time would help).
struct FeedResult {
    bool fed = true;
    std::int64_t shortBytes = 0;
    bool fullAtStart = false;
};
FeedResult feedSet(pgs::CodedDataFeed& feed, const PlannedSet& set, std::span<const CompliantSubtitle> subtitles,
                   std::size_t windowCount);

// What every set of one stream shares.
struct StreamShape {
    Video video;
    PaletteColours colours = PaletteColours::Limited709;
};

// Writes the set: PCS, the WDS at an epoch start, the PDS, the ODS of
// each object it defines, END. False at the first write the sink refuses.
bool writeSet(ByteSink& sink, const PlannedSet& set, std::uint16_t compositionNumber, const EpochWindows& windows,
              std::span<const CompliantSubtitle> subtitles, const StreamShape& shape);

}  // namespace kolvar::compliant
