#include "driver/convert_subtitle.h"

#include "script/entry_decoding.h"

namespace kolvar {

SubtitleOutcome convertSubtitle(std::int32_t number, const SubtitleEntry& entry, const RunContext& run,
                                SubtitleWork& work) {
    decodeEntry(number, entry, run.settings, run.scriptDir, work.decoded, run.console);
    // The picture steps (load, palette, encode, write) plug in here.
    return SubtitleOutcome::Skipped;
}

}  // namespace kolvar
