#include "driver/subtitle_run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <utility>

#include "driver/compliant_commit.h"
#include "driver/convert_subtitle.h"
#include "driver/run_options.h"
#include "platform/ordered_pipeline.h"

namespace kolvar {

namespace {

using Pipeline = OrderedPipeline<PreparedSubtitle>;

// Subtitles in flight per thread. A subtitle's picture is gone once it is
// prepared, so a waiting result holds only its display-set bytes (at most
// some 66 KB); the pictures held at once are never more than the threads.
// A deep window keeps every thread busy behind a slow subtitle: a full
// frame or a colour reduction takes 20 to 50 times a plain text line, and
// with two subtitles per thread the other threads soon stand idle.
constexpr std::size_t kWindowPerThread = 16;

}  // namespace

SubtitlesOutcome runSubtitleJobs(std::int32_t count, int threads, const NextSubtitleJob& nextJob, ByteSink& output,
                                 Console& console, std::stop_token interrupt, CompliantCommit* compliant) {
    // No more threads than subtitles; one means no thread at all.
    const int used = std::clamp(threads, 1, std::max<std::int32_t>(count, 1));
    Pipeline pipeline(used, used == 1 ? 1 : kWindowPerThread * static_cast<std::size_t>(used));
    // An interrupt reaches the pictures being prepared at once, not only
    // at the next commit.
    const std::stop_callback stopPictures(interrupt, [&pipeline] { pipeline.requestStop(); });

    CommitState state;
    bool interrupted = false;
    const auto commit = [&](PreparedSubtitle subtitle) {
        interrupted = interrupt.stop_requested();
        return !interrupted && commitSubtitle(subtitle, output, console, state, compliant);
    };
    bool written = runInOrder(pipeline, nextJob, commit);
    // The writer holds the last subtitles back until it knows how their
    // epoch ends.
    if (written && !interrupted && compliant != nullptr) written = compliant->finish(output, console, state);
    return {written || interrupted, state.included, interrupted};
}

SubtitlesOutcome convertSubtitles(const SubtitleTable& table, const ScriptSettings& settings,
                                  std::string_view scriptDir, ByteSink& output, Console& console, int threads,
                                  std::stop_token interrupt) {
    // Entries decode in script order on this thread: a value an entry's
    // texts do not yield is the previous entry's.
    DecodedEntry running;
    std::int32_t number = 0;
    std::optional<CompliantCommit> compliant;
    if (settings.options.layout == LayoutOption::Compliant)
        compliant.emplace(settings.videoWidth, settings.videoHeight, streamOptionsOf(settings).colours,
                          scriptSubtitleName);
    const auto nextSubtitle = [&]() -> std::optional<SubtitleJob> {
        if (number == table.entryCount()) return std::nullopt;
        ++number;
        PreparedSubtitle subtitle = startSubtitle(number, table.entry(number), settings, scriptDir, running);
        return [subtitle = std::move(subtitle), &settings](std::stop_token stop) mutable {
            prepareSubtitle(subtitle, settings, stop);
            return std::move(subtitle);
        };
    };
    return runSubtitleJobs(table.entryCount(), threads, nextSubtitle, output, console, interrupt,
                           compliant ? &*compliant : nullptr);
}

}  // namespace kolvar
