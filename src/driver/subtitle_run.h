// Every subtitle of a script, prepared several at once and committed in
// script order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "driver/convert_subtitle.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "script/script.h"

namespace kolvar {

struct SubtitlesOutcome {
    bool written = true;        // false: the output could not take a subtitle
    std::int32_t included = 0;  // subtitles whose display sets were written
    bool interrupted = false;   // the run was asked to stop before its end
};

// Carries every entry through its steps on `threads` threads (1: all on
// this thread, none started) and commits each subtitle in script order:
// its messages and pauses on the console, its display sets to the output.
// Stops at the first subtitle the output cannot take (written is false
// then); nothing of a later subtitle is said or written. A stop request on
// `interrupt` ends the work in progress and commits nothing more.
// One subtitle's work: prepared on any thread, taken back in order.
using SubtitleJob = std::function<PreparedSubtitle(std::stop_token)>;
// The next subtitle begun (in order, on the calling thread), or nothing
// after the last.
using NextSubtitleJob = std::function<std::optional<SubtitleJob>()>;

// The pipeline under convertSubtitles, for any source of `count` subtitles:
// their jobs on `threads` threads, committed in order, stopping as it does.
// Under the compliant layout `compliant` takes the subtitles in order and
// writes the rest once the last is committed.
SubtitlesOutcome runSubtitleJobs(std::int32_t count, int threads, const NextSubtitleJob& nextJob, ByteSink& output,
                                 Console& console, std::stop_token interrupt, CompliantCommit* compliant = nullptr);

SubtitlesOutcome convertSubtitles(const SubtitleTable& table, const ScriptSettings& settings,
                                  std::string_view scriptDir, ByteSink& output, Console& console, int threads,
                                  std::stop_token interrupt = {});

}  // namespace kolvar
