// A subtitle's pictures made ready for the compliant layout, on any thread:
// cut to their visible pixels (before the palette step, so that no work is
// spent on transparent margins), moved inside the video, padded to the
// smallest object a decoder takes, refused when a decoder cannot hold them,
// then given a palette and encoded as the writer takes them.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "driver/convert_subtitle.h"
#include "driver/stream_limits.h"
#include "image/picture_pair.h"
#include "pgs/pgs.h"
#include "script/script.h"

namespace kolvar {

// A loaded picture of a subtitle, at its place on the video, and its file
// name as messages give it.
struct NamedPicture {
    std::string name;
    PlacedImage placed;
};

// Prepares the subtitle's one or two pictures (in document order; two
// that overlap once cropped are drawn into one), recording every message
// on its console. The subtitle is included with `compliant` set, or
// skipped with its warning. A stop request ends the work after the
// current step, with nothing included.
void prepareCompliant(PreparedSubtitle& subtitle, const SubtitleName& name, std::vector<NamedPicture> pictures,
                      const ScriptSettings& settings, const PresentationTimes& times, std::stop_token stop = {});

}  // namespace kolvar
