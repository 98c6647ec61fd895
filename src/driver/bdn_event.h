// Carrying one BDN event from its placed pictures to its display sets, in
// the three parts a script's subtitle takes (see convert_subtitle.h): begun
// in time order, prepared on any thread, committed in time order.
#pragma once

#include <stop_token>
#include <string>

#include "bdn/events.h"
#include "driver/convert_subtitle.h"
#include "driver/stream_limits.h"
#include "pgs/pgs.h"
#include "script/script.h"

namespace kolvar {

// What every event of a run shares.
struct BdnRun {
    bdn::Format format;
    // The video size and the options, as a script's settings carry them.
    ScriptSettings settings;
    std::string directory;  // the BDN file's directory, ending with its separator (or empty)
};

// Where a picture of the file is read from: names are taken against the
// BDN file's folder, an absolute name as it is.
std::string picturePath(const std::string& fileName, const BdnRun& run);

// How the compliant layout's warnings name an event: its number and InTC.
SubtitleName eventName(std::int32_t number, const std::string& inTc);

// Starts the event's transcript with its "including" line, its times as
// h:mm:ss.mmm.
PreparedSubtitle startEvent(const bdn::TimedEvent& event, const BdnRun& run);

// Loads the event's one or two pictures, draws overlapping ones into one,
// builds their palette (shared by two), encodes them and builds the display
// sets in memory, recording every message and warning.
void prepareEvent(PreparedSubtitle& subtitle, const bdn::TimedEvent& event, const BdnRun& run,
                  std::stop_token stop = {});

// The ticks the event's display sets carry: its frames' exact ticks, or
// with classic timing its milliseconds on the stretched clock.
PresentationTimes eventTimes(const bdn::TimedEvent& event, const BdnRun& run);

}  // namespace kolvar
