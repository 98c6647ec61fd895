// The compliant layout's end of the in-order commit: subtitles go to the
// compliant writer in time order, never overlapping, and every change the
// writer makes to their times is said in a warning.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "driver/convert_subtitle.h"
#include "driver/stream_limits.h"
#include "pgs/compliant_writer.h"
#include "platform/byte_sink.h"
#include "platform/console.h"

namespace kolvar {

class CompliantCommit {
public:
    using NameOf = std::function<SubtitleName(std::int32_t number)>;

    CompliantCommit(std::int32_t videoWidth, std::int32_t videoHeight, PaletteColours colours, NameOf nameOf);

    // In order, for an included subtitle of the compliant layout. It is
    // held back until the next one shows how long it may stay: a subtitle
    // that starts before the held one ends cuts it short there, and one
    // that does not start after it is skipped (each with a warning). Says
    // it was included when it is taken. False when the output refused a
    // write; nothing more is said then.
    bool take(PreparedSubtitle& subtitle, ByteSink& output, Console& console, CommitState& state);

    // After the last subtitle: hands the held one over, has the writer
    // write the rest, and says what it changed.
    bool finish(ByteSink& output, Console& console, CommitState& state);

private:
    struct Held {
        CompliantSubtitle subtitle;
        ClockTime start;
        ClockTime end;
    };

    bool handOver(ByteSink& output, Console& console, CommitState& state);
    void reportChanges(Console& console, CommitState& state);

    CompliantWriter writer_;
    NameOf nameOf_;
    std::optional<Held> held_;
};

// The warning for one change the writer made to a subtitle's times;
// endsLater: the subtitle also ends later than timed (its own warning).
std::string scheduleChangeWarning(const SubtitleName& name, const ScheduleChange& change, bool endsLater);

}  // namespace kolvar
