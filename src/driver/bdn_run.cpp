/*
 * Reads a BDN XML file into a run and its time-ordered events, then feeds those events through the
 * shared subtitle job pipeline. loadBdn starts from the BDN defaults and applies the command-line
 * options over them. It refuses a contradictory layout before reading, then reads the file,
 * decodes the format, checks the video size, and plans the events. Each failure prints one error
 * and yields nothing. convertEvents hands out one job per event: startEvent runs when the job is
 * taken, in event order, and prepareEvent runs inside the job on whichever thread takes it.
 */
#include "driver/bdn_run.h"

#include "bdn/bdn_reader.h"
#include "driver/compliant_commit.h"
#include "driver/run_options.h"
#include "driver/stream_limits.h"
#include "script/script_options.h"

namespace kolvar {

namespace {

// Turns a failed read into one "Error:" line naming the path, and, for the parse failures, the
// line and column where reading stopped.
std::string readError(const std::string& path, const bdn::ReadResult& result) {
    // Widened so that the %lld conversions below match, whatever integer type the result holds.
    const auto line = static_cast<long long>(result.line);
    const auto column = static_cast<long long>(result.column);
    switch (result.status) {
        case bdn::ReadStatus::Read: break;
        case bdn::ReadStatus::Unreadable:
            return formatText("Error: the BDN file \"%s\" could not be read\n", path.c_str());
        case bdn::ReadStatus::Malformed:
            return formatText("Error: %s line %lld, column %lld: %s\n", path.c_str(), line, column,
                              result.reason.c_str());
        case bdn::ReadStatus::NotBdn:
            return formatText("Error: %s line %lld, column %lld: the first element is not BDN\n", path.c_str(), line,
                              column);
        case bdn::ReadStatus::TooManyEvents:
            return formatText("Error: %s line %lld, column %lld: more than %d events\n", path.c_str(), line, column,
                              bdn::kMaxEvents);
    }
    // Reached for Read, and for any status outside the listed ones: the caller prints nothing
    // then.
    return {};
}

}  // namespace

// Only the head of the file is read, so a large file is not loaded just to tell its kind.
bool isBdnFile(const char* path) { return bdn::startsWithBdnRoot(bdn::readFileHead(path)); }

ScriptOptions bdnDefaultOptions() {
    ScriptOptions options;
    options.timing = TimingOption::Exact;
    options.colours = ColoursOption::Auto;
    options.objects = ObjectsOption::Split;
    options.reduce = ReduceOption::Always;
    options.layout = LayoutOption::Compliant;
    return options;
}

std::optional<LoadedBdn> loadBdn(const std::string& path, std::string_view directory,
                                 const std::vector<std::pair<std::string, std::string>>& options, Console& console) {
    ScriptOptions chosen = bdnDefaultOptions();
    // Values were checked when the command line was read.
    for (const auto& [name, value] : options) setOption(name, value, chosen);
    // Refused before the file is read: a stream made some other way than asked would pass unseen.
    if (const std::string contradiction = settleLayoutColours(chosen, true); !contradiction.empty()) {
        console.out(contradiction);
        return std::nullopt;
    }
    console.out("Info: parsing BDN xml ...\n");
    bdn::Document document;
    const bdn::ReadResult read = bdn::readBdnFile(path.c_str(), document);
    if (read.status != bdn::ReadStatus::Read) {
        console.out(readError(path, read));
        return std::nullopt;
    }
    const bdn::FormatResult format = bdn::decodeFormat(document);
    if (!format.format) {
        console.out(format.errors);
        return std::nullopt;
    }
    // Format warnings do not stop the run; only a missing format does.
    if (!format.warnings.empty()) console.err(format.warnings);
    if (const std::string size = videoSizeNote(format.format->video.width, format.format->video.height);
        !size.empty())
        console.err(size);
    // The video size is refused only under the compliant layout; the classic layout goes on after
    // the size note.
    if (chosen.layout == LayoutOption::Compliant) {
        const bdn::VideoSize& video = format.format->video;
        if (const std::string refusal = compliantVideoRefusal(video.width, video.height); !refusal.empty()) {
            console.out(refusal);
            return std::nullopt;
        }
    }

    LoadedBdn loaded;
    loaded.run.format = *format.format;
    loaded.run.settings.videoWidth = format.format->video.width;
    loaded.run.settings.videoHeight = format.format->video.height;
    loaded.run.settings.options = chosen;
    loaded.run.directory = directory;
    // Counts every event in the document, before planning sets any aside, so it can differ from
    // events.size().
    loaded.eventCount = static_cast<std::int32_t>(document.events.size());

    bdn::EventPlan plan = bdn::planEvents(document, *format.format);
    if (!plan.warnings.empty()) console.err(plan.warnings);
    loaded.events = std::move(plan.events);
    printOut(console, "Info: loading BDN xml completed: %d events, %dx%d video at %s frames a second%s\n\n",
             loaded.eventCount, loaded.run.settings.videoWidth, loaded.run.settings.videoHeight,
             std::string(format.format->rate->name).c_str(), format.format->dropFrame ? ", drop-frame" : "");
    return loaded;
}

SubtitlesOutcome convertEvents(const LoadedBdn& bdn, ByteSink& output, Console& console, int threads,
                               std::stop_token interrupt) {
    std::optional<CompliantCommit> compliant;
    if (bdn.run.settings.options.layout == LayoutOption::Compliant) {
        // The writer's reports name events by number; their InTC, by number.
        std::vector<std::string> inTcs(static_cast<std::size_t>(bdn.eventCount) + 1);
        // Numbers outside 1..eventCount are ignored, and their names then carry an empty InTC.
        for (const bdn::TimedEvent& event : bdn.events)
            if (event.number > 0 && event.number <= bdn.eventCount)
                inTcs[static_cast<std::size_t>(event.number)] = event.inTc;
        const ScriptSettings& settings = bdn.run.settings;
        compliant.emplace(settings.videoWidth, settings.videoHeight, streamOptionsOf(settings).colours,
                          [inTcs = std::move(inTcs)](std::int32_t number) {
                              const auto at = static_cast<std::size_t>(number);
                              return eventName(number, at < inTcs.size() ? inTcs[at] : std::string());
                          });
    }
    std::size_t next = 0;
    // Called by the pipeline each time it wants work; next advances once per call, and nullopt
    // means every event has been handed out.
    const auto nextEvent = [&]() -> std::optional<SubtitleJob> {
        if (next == bdn.events.size()) return std::nullopt;
        const bdn::TimedEvent& event = bdn.events[next++];
        PreparedSubtitle subtitle = startEvent(event, bdn.run);
        // The job holds event and bdn by reference, so bdn must outlive every job. mutable lets
        // prepareEvent fill the moved-in subtitle before the job moves it out.
        return [subtitle = std::move(subtitle), &event, &bdn](std::stop_token stop) mutable {
            prepareEvent(subtitle, event, bdn.run, stop);
            return std::move(subtitle);
        };
    };
    // A null commit pointer is passed under the classic layout.
    return runSubtitleJobs(static_cast<std::int32_t>(bdn.events.size()), threads, nextEvent, output, console,
                           interrupt, compliant ? &*compliant : nullptr);
}

}  // namespace kolvar
