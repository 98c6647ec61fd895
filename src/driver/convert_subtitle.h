// Carrying one subtitle entry from its texts to its display sets.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "pgs/pgs.h"
#include "platform/byte_sink.h"
#include "driver/warnings.h"
#include "platform/console.h"
#include "script/script.h"

namespace kolvar {

// The per-subtitle working data. One instance serves a run's subtitles in
// turn: the decoded entry keeps values the next entry's texts do not yield.
struct SubtitleWork {
    DecodedEntry decoded;
    RgbaImage image;
    Palette palette;
    RleBitmap bitmap;
    IncludedSpan lastIncluded;  // the subtitle written before, for the overlap check
};

// What stays the same for every subtitle of a run.
struct RunContext {
    const ScriptSettings& settings;
    std::string_view scriptDir;
    ByteSink& output;
    Console& console;
};

enum class SubtitleOutcome {
    Included,     // its display sets were written
    Skipped,      // a step refused it; nothing was written
    WriteFailed,  // the output refused its bytes
};

SubtitleOutcome convertSubtitle(std::int32_t number, const SubtitleEntry& entry, const RunContext& run,
                                SubtitleWork& work);

}  // namespace kolvar
