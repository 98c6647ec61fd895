/*
 * Stands between the in-order commit and the compliant writer. take keeps one subtitle held back.
 * When the next one arrives, take either skips the newcomer or trims the held subtitle's end to
 * the newcomer's start. It then hands the held one to the writer and holds the newcomer. finish
 * hands over the last held subtitle and lets the writer finish. After each successful writer call,
 * the writer's recorded changes are drained into warnings, and any drop lowers the included count.
 * take must be called in time order and finish once at the end.
 */
#include "driver/compliant_commit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "driver/subtitle_messages.h"
#include "pgs/decoding_model.h"

namespace kolvar {

namespace {

// Ticks as milliseconds, to a tenth.
double millisecondsOf(std::int64_t ticks) {
    // Divided as doubles so the fraction survives for %.1f: at 90 ticks to the millisecond, 135
    // ticks print as 1.5 ms.
    return static_cast<double>(ticks) / static_cast<double>(pgs::kTicksPerMillisecond);
}

}  // namespace

// One warning per kind of change. When endsLater is set, the "it ends as timed" tail is left off,
// since the later end has its own warning.
std::string scheduleChangeWarning(const SubtitleName& name, const ScheduleChange& change, bool endsLater) {
    const char* who = name.who.c_str();
    const auto ticks = static_cast<long long>(change.ticks);
    switch (change.kind) {
        case ScheduleChangeKind::DecodedEarlier:
            return formatText("Warning: %s: its picture is decoded %lld ticks (%.1f ms) earlier than its own display "
                              "set could decode it, in the display set before; it is shown as timed\n",
                              who, ticks, millisecondsOf(change.ticks));
        case ScheduleChangeKind::ShownLater:
            // The size is shown in MiB by shifting out 20 bits: a limit of 2^24 bytes prints as
            // 16.
            if (change.afterHeldCodeCut)
                return formatText("Warning: %s is shown %lld ticks (%.1f ms) later than timed: the subtitles back to "
                                  "back before it hold the most picture code (%zu MiB) kept for one run of epochs, "
                                  "so it opens an epoch of its own%s\n",
                                  who, ticks, millisecondsOf(change.ticks), CompliantWriter::kMaxHeldCodeBytes >> 20,
                                  endsLater ? "" : "; it ends as timed");
            return formatText("Warning: %s is shown %lld ticks (%.1f ms) later than timed: its picture cannot be "
                              "decoded in time within the players' decoding rules%s\n",
                              who, ticks, millisecondsOf(change.ticks), endsLater ? "" : "; it ends as timed");
        case ScheduleChangeKind::EndedLater:
            return formatText("Warning: %s ends %lld ticks (%.1f ms) later than timed: the subtitle meant to replace "
                              "it then %s\n",
                              who, ticks, millisecondsOf(change.ticks),
                              change.replacement == Replacement::ShownLater ? "is shown later" : "was left out");
        case ScheduleChangeKind::Dropped:
            return formatText("Warning: %s cannot be shown within the players' decoding rules (too short for its "
                              "picture's decoding, or in a burst the coded-data feed cannot carry); it is left out "
                              "of the stream\n",
                              who);
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

CompliantCommit::CompliantCommit(std::int32_t videoWidth, std::int32_t videoHeight, PaletteColours colours,
                                 NameOf nameOf)
    : writer_(videoWidth, videoHeight, colours), nameOf_(std::move(nameOf)) {}

bool CompliantCommit::take(PreparedSubtitle& subtitle, ByteSink& output, Console& console, CommitState& state) {
    CompliantSubtitle& next = *subtitle.compliant;
    const DecodedEntry& decoded = subtitle.decoded;
    // The first subtitle finds nothing held and is simply held.
    if (held_) {
        const Held& held = *held_;
        const SubtitleName heldName = nameOf_(held.subtitle.number);
        const SubtitleName name = nameOf_(next.number);
        // An equal start also skips: with both at tick 9000, the newcomer is dropped, the held
        // subtitle stays held, and true is returned because no write failed.
        if (next.startTicks <= held.subtitle.startTicks) {
            printErr(console, "Warning: %s starts at %s, not after %s, which starts at %s; the compliant layout "
                     "keeps subtitles in time order, and the %s is skipped\n",
                     name.who.c_str(), clockTimeText(decoded.start).c_str(), heldName.who.c_str(),
                     clockTimeText(held.start).c_str(), std::string(name.noun).c_str());
            return true;
        }
        // Example: held ends at 12000, next starts at 10000, so the held end becomes 10000. The
        // warning shows the held subtitle's timed end, since only endTicks changes.
        if (next.startTicks < held.subtitle.endTicks) {
            printErr(console, "Warning: %s starts at %s, before %s ends at %s; that one now ends there, as the "
                     "compliant layout shows one subtitle at a time\n",
                     name.who.c_str(), clockTimeText(decoded.start).c_str(), heldName.who.c_str(),
                     clockTimeText(held.end).c_str());
            held_->subtitle.endTicks = next.startTicks;
        }
        // The held subtitle is handed over before held_ is overwritten below.
        if (!handOver(output, console, state)) return false;
    }
    held_ = Held{std::move(next), decoded.start, decoded.end};
    // The subtitle's compliant part now lives in held_.
    subtitle.compliant.reset();
    // Counted as included when taken, before the writer decides; a later drop is subtracted in
    // reportChanges.
    sayIncluded(subtitle.number, subtitle.bitmapBytes, console, state);
    return true;
}

bool CompliantCommit::finish(ByteSink& output, Console& console, CommitState& state) {
    // On a failed hand-over, the writer's finish is never called.
    if (held_ && !handOver(output, console, state)) return false;
    const bool written = writer_.finish(output);
    // Changes are said only when the last write succeeded.
    if (written) reportChanges(console, state);
    return written;
}

bool CompliantCommit::handOver(ByteSink& output, Console& console, CommitState& state) {
    CompliantSubtitle subtitle = std::move(held_->subtitle);
    // Cleared before the write, so after a refused write nothing stays held for finish to add
    // again.
    held_.reset();
    if (!writer_.add(std::move(subtitle), output)) return false;
    // Skipped when add fails: nothing more is said after a refused write.
    reportChanges(console, state);
    return true;
}

void CompliantCommit::reportChanges(Console& console, CommitState& state) {
    // Drains the writer's record, so each change is reported once.
    const std::vector<ScheduleChange> changes = writer_.takeChanges();
    // A subtitle's changes come together: its later end, if any, is among them.
    const auto endsLater = [&changes](std::int32_t number) {
        return std::any_of(changes.begin(), changes.end(), [number](const ScheduleChange& c) {
            return c.number == number && c.kind == ScheduleChangeKind::EndedLater;
        });
    };
    for (const ScheduleChange& change : changes) {
        console.err(scheduleChangeWarning(nameOf_(change.number), change, endsLater(change.number)));
        // A subtitle left out was said to be included when it was taken.
        if (change.kind == ScheduleChangeKind::Dropped) --state.included;
    }
}

}  // namespace kolvar
