// How a run is planned: whole, or split at gaps into parts in epochs of
// their own, whichever changes least what was asked.
#include "pgs/compliant_plan.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kolvar::compliant {

namespace {

// How much a plan changes what was asked: subtitles dropped first, then
// the ticks they are shown or end later.
struct Cost {
    std::size_t dropped = 0;
    std::int64_t ticks = 0;
    auto operator<=>(const Cost&) const = default;
};

Cost costOf(std::span<const ScheduleChange> changes) {
    Cost cost;
    for (const ScheduleChange& c : changes) {
        if (c.kind == ScheduleChangeKind::Dropped) ++cost.dropped;
        if (c.kind == ScheduleChangeKind::ShownLater || c.kind == ScheduleChangeKind::EndedLater) cost.ticks += c.ticks;
    }
    return cost;
}

// The splits tried for one run, at most: the gaps before its largest
// pictures, which widen its windows the most.
constexpr std::size_t kMostSplitsTried = 4;

// Where a run may be split: before a subtitle that starts after the one
// before ends, with something to show on both sides; largest pictures first.
std::vector<std::size_t> splitPoints(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused) {
    const auto pixels = [&subtitles](std::size_t k) {
        std::int64_t n = 0;
        for (const Area& a : areasOf(subtitles[k])) n += a.pixels();
        return n;
    };
    std::vector<std::size_t> points;
    const auto firstShown = std::find(refused.begin(), refused.end(), false) - refused.begin();
    for (std::size_t k = static_cast<std::size_t>(firstShown) + 1; k < subtitles.size(); ++k)
        if (!refused[k] && subtitles[k].startTicks > subtitles[k - 1].endTicks) points.push_back(k);
    std::stable_sort(points.begin(), points.end(), [&](std::size_t a, std::size_t b) { return pixels(a) > pixels(b); });
    if (points.size() > kMostSplitsTried) points.resize(kMostSplitsTried);
    return points;
}

}  // namespace

namespace {

// A run, or a part of one, planned in parts: what it does to the stream
// and what it changes.
struct Outcome {
    std::vector<RunPart> parts;
    StreamState stream;
    std::vector<ScheduleChange> changes;
    Cost cost;
};

Outcome planWhole(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused, Video video,
                  const StreamState& stream) {
    Outcome o;
    o.stream = stream;
    o.parts.push_back({0, planEpochs(subtitles, refused, video, o.stream, o.changes)});
    o.cost = costOf(o.changes);
    return o;
}

// The first part, then the rest (its parts counted from k on).
Outcome joined(Outcome first, Outcome rest, std::size_t k) {
    for (RunPart& part : rest.parts) {
        part.first += k;
        first.parts.push_back(std::move(part));
    }
    first.stream = rest.stream;
    first.changes.insert(first.changes.end(), rest.changes.begin(), rest.changes.end());
    first.cost = costOf(first.changes);
    return first;
}

// Plans the run whole; where that changes anything, also split in two at
// each of a few gaps, each part whole. Both parts of the best split are
// then planned the same way, depth levels down at most, and the split
// plan is kept where it changes less.
Outcome planSplit(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused, Video video,
                  const StreamState& stream, int depth) {
    Outcome whole = planWhole(subtitles, refused, video, stream);
    if (whole.cost == Cost{} || depth == 0) return whole;
    std::optional<std::size_t> bestK;
    Cost bestCost = whole.cost;
    for (const std::size_t k : splitPoints(subtitles, refused)) {
        const auto at = refused.begin() + static_cast<std::ptrdiff_t>(k);
        Outcome first = planWhole(subtitles.first(k), std::vector<bool>(refused.begin(), at), video, stream);
        const Outcome rest =
            planWhole(subtitles.subspan(k), std::vector<bool>(at, refused.end()), video, first.stream);
        const Cost cost = costOf(joined(std::move(first), rest, k).changes);
        if (cost < bestCost) {
            bestCost = cost;
            bestK = k;
        }
    }
    if (!bestK) return whole;
    const auto at = refused.begin() + static_cast<std::ptrdiff_t>(*bestK);
    Outcome first =
        planSplit(subtitles.first(*bestK), std::vector<bool>(refused.begin(), at), video, stream, depth - 1);
    Outcome rest =
        planSplit(subtitles.subspan(*bestK), std::vector<bool>(at, refused.end()), video, first.stream, depth - 1);
    Outcome split = joined(std::move(first), std::move(rest), *bestK);
    return split.cost < whole.cost ? std::move(split) : std::move(whole);
}

// How deep a run is split: at most 2^3 parts, and a few dozen plans of
// parts of it, for a run whose plan changes anything.
constexpr int kSplitDepth = 3;

}  // namespace

std::vector<RunPart> planRun(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused,
                             Video video, StreamState& stream, std::vector<ScheduleChange>& changes) {
    Outcome best = planSplit(subtitles, refused, video, stream, kSplitDepth);
    stream = best.stream;
    changes.insert(changes.end(), best.changes.begin(), best.changes.end());
    return std::move(best.parts);
}

}  // namespace kolvar::compliant
