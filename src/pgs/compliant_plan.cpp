#include "pgs/compliant_plan.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <optional>

#include "pgs/compliant_segments.h"

namespace kolvar::compliant {

using pgs::CodedDataFeed;

namespace {

// Object ids alternate between two slots, so that the next subtitle's
// objects decode while the current one's are shown: slot s holds ids 2s
// and 2s + 1, one per picture. Palettes alternate the same way.
constexpr std::size_t kSlots = 2;
constexpr std::size_t kObjectsPerSubtitle = pgs::kMaxCompositionObjects;
constexpr std::size_t kObjectIds = kSlots * kObjectsPerSubtitle;

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// How long a subtitle may stay past its end, waiting for the one meant to
// replace it then, rather than be cleared at its end: one frame at 23.976
// Hz, the slowest rate of Blu-ray video. A clear for less than that would
// flash a blank frame between two subtitles; a longer wait would show it
// visibly past its end, so the blank gap is what the author gets instead.
constexpr std::int64_t kLongestOverstay = 3754;

// The plans tried for one run, at most: one, and another without the
// dropped pictures that widened its windows, settle any real run; the
// bound keeps a run that drops nearly everything (one widest picture
// less per plan) from costing a plan per subtitle.
constexpr int kMostPlansOfARun = 8;

// Half the 32-bit PTS clock: the longest step between display sets a
// reader can tell from a step back. Long gaps are bridged in steps of half
// that, which leaves room for a first subtitle shown later than timed.
constexpr std::int64_t kHalfClock = std::int64_t{1} << 31;
constexpr std::int64_t kLongestStep = kHalfClock / 2;

bool inside(const Area& inner, const Area& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

Area joined(const Area& a, const Area& b) {
    const std::int32_t left = std::min(a.x, b.x);
    const std::int32_t top = std::min(a.y, b.y);
    const std::int32_t right = std::max(a.x + a.width, b.x + b.width);
    const std::int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// The pictures split into two bands across one axis: the first band ends
// before the second begins. The split with the fewest pixels to write, or
// nothing when no split has fewer than `best`.
template <typename Start, typename End>
std::vector<Area> bestSplit(std::vector<Area> pictures, Start start, End end, std::int64_t best) {
    std::sort(pictures.begin(), pictures.end(), [&](const Area& a, const Area& b) { return start(a) < start(b); });
    const std::size_t n = pictures.size();
    std::vector<Area> after(n);  // around pictures k.. n-1
    after[n - 1] = pictures[n - 1];
    for (std::size_t k = n - 1; k-- > 0;) after[k] = joined(pictures[k], after[k + 1]);
    std::vector<Area> chosen;
    Area before = pictures[0];
    std::int32_t beforeEnd = end(pictures[0]);
    for (std::size_t k = 1; k < n; ++k) {
        if (beforeEnd <= start(pictures[k]) && before.pixels() + after[k].pixels() < best) {
            best = before.pixels() + after[k].pixels();
            chosen = {before, after[k]};
        }
        before = joined(before, pictures[k]);
        beforeEnd = std::max(beforeEnd, end(pictures[k]));
    }
    return chosen;
}

}  // namespace

std::uint8_t EpochWindows::windowOf(const Area& object) const {
    for (std::size_t id = 0; id < areas.size(); ++id)
        if (inside(object, areas[id])) return static_cast<std::uint8_t>(id);
    return 0;
}

std::vector<pgs::WorkWindow> EpochWindows::work() const {
    std::vector<pgs::WorkWindow> windows;
    for (std::size_t id = 0; id < areas.size(); ++id)
        windows.push_back({static_cast<std::uint8_t>(id), pgs::planeWriteTicks(areas[id].width, areas[id].height)});
    return windows;
}

EpochWindows chooseWindows(std::span<const Area> pictures) {
    if (pictures.empty()) return {};
    const Area all = std::accumulate(pictures.begin() + 1, pictures.end(), pictures.front(), joined);
    std::vector<Area> best{all};
    const std::vector<Area> list(pictures.begin(), pictures.end());
    const auto top = [](const Area& a) { return a.y; };
    const auto bottom = [](const Area& a) { return a.y + a.height; };
    const auto left = [](const Area& a) { return a.x; };
    const auto right = [](const Area& a) { return a.x + a.width; };
    std::vector<Area> bands = bestSplit(list, top, bottom, all.pixels());
    if (!bands.empty()) best = bands;
    const std::int64_t bestPixels = best.size() == 1 ? all.pixels() : best[0].pixels() + best[1].pixels();
    std::vector<Area> columns = bestSplit(list, left, right, bestPixels);
    if (!columns.empty()) best = columns;
    return {best};
}

std::vector<Area> areasOf(const CompliantSubtitle& subtitle) {
    std::vector<Area> areas;
    for (const CompliantObject& o : subtitle.objects) areas.push_back({o.x, o.y, o.width, o.height});
    return areas;
}

std::int64_t ownEpochStartWork(const CompliantSubtitle& subtitle, Video video) {
    const std::vector<Area> areas = areasOf(subtitle);
    const EpochWindows windows = chooseWindows(areas);
    std::vector<pgs::WorkObject> objects;
    for (const Area& a : areas) objects.push_back({windows.windowOf(a), pgs::objectDecodeTicks(a.width, a.height)});
    return pgs::displaySetWorkTicks(true, pgs::planeWriteTicks(video.width, video.height), windows.work(), objects);
}

namespace {

// What a decoder holds in the epoch being planned.
struct EpochState {
    bool open = false;
    std::size_t shown = 0;  // subtitles composed so far: the slot alternates with it
    std::array<std::int64_t, kObjectIds> pixels{};
    std::array<bool, kObjectIds> objectDefined{};
    std::array<std::uint8_t, kObjectIds> objectVersion{};
    std::array<bool, kSlots> paletteDefined{};
    std::array<std::uint8_t, kSlots> paletteVersion{};
    std::size_t firstSet = 0;  // the plan's index of its epoch start
};

// Where a set stands at a presentation time.
enum class Fit {
    Fits,
    TooEarly,   // its DTS would come before the set before it allows
    TooLate,    // it would leave no room for the clear at the subtitle's end
    Never,      // a wait beyond the rules, whatever its time
    FeedShort,  // the coded-data feed runs dry
};

struct Trial {
    Fit fit = Fit::Fits;
    FeedResult feed;
    CodedDataFeed after;
};

class Planner {
public:
    Planner(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused, Video video,
            StreamState& stream, std::vector<ScheduleChange>& changes)
        : subtitles_(subtitles),
          refused_(refused),
          stream_(stream),
          changes_(changes),
          feed_(stream.feed),
          dropped_(subtitles.size(), false) {
        std::vector<Area> areas;
        for (std::size_t k = 0; k < subtitles.size(); ++k)
            if (!refused[k])
                for (const Area& a : areasOf(subtitles[k])) areas.push_back(a);
        plan_.windows = chooseWindows(areas);
        windows_ = plan_.windows.work();
        planeClear_ = pgs::planeWriteTicks(video.width, video.height);
        windowsWrite_ = pgs::windowsWriteTicks(windows_);
        clearWork_ = pgs::displaySetWorkTicks(false, planeClear_, windows_, {});
    }

    EpochPlan plan() {
        bridgeLongGap();
        std::size_t pending = kNone;  // the subtitle whose clear is not yet planned
        for (std::size_t k = 0; k < subtitles_.size(); ++k) pending = planSubtitle(k, pending);
        if (pending != kNone) planClear(pending, Replacement::LeftOut);
        if (!plan_.sets.empty()) {
            stream_.started = true;
            stream_.lastPts = plan_.sets.back().pts;
            stream_.feed = feed_;
        }
        return std::move(plan_);
    }

    // The subtitles the plan could not show, besides those refused.
    const std::vector<bool>& dropped() const { return dropped_; }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::int64_t lastPts() const { return plan_.sets.empty() ? stream_.lastPts : plan_.sets.back().pts; }
    bool started() const { return stream_.started || !plan_.sets.empty(); }
    // The first DTS of the stream is 1 at least: 0 is how muxers write "no
    // DTS". Later sets decode from the PTS before on; an epoch start only
    // after it.
    std::int64_t minDts(bool epochStart) const {
        if (!started()) return 1;
        return lastPts() + (epochStart ? 1 : 0);
    }

    static std::int64_t decodeChain(const PlannedSet& set) {
        std::int64_t ticks = 0;
        for (const DefinedObject& d : set.defined) ticks += d.decodeTicks;
        return ticks;
    }

    // Places the set at pts with the latest DTS its work and its objects'
    // decoding allow, and checks it against the rules and the feed.
    Trial tryAt(PlannedSet& set, std::int64_t pts, const CodedDataFeed& before, std::int64_t latest) const {
        Trial trial;
        trial.after = before;
        set.pts = pts;
        set.dts = pts - std::max(set.work, decodeChain(set));
        const std::int64_t wait = pts - set.dts;
        const bool windowWaitFits = !set.epochStart || wait - windowsWrite_ <= 2 * planeClear_;
        if (wait >= pgs::kMaxSegmentWaitTicks || !windowWaitFits) trial.fit = Fit::Never;
        else if (set.dts < set.minDts) trial.fit = Fit::TooEarly;
        else if (pts > latest) trial.fit = Fit::TooLate;
        if (trial.fit != Fit::Fits) return trial;
        trial.feed = feedSet(trial.after, set, subtitles_, windows_.size());
        if (!trial.feed.fed) trial.fit = Fit::FeedShort;
        return trial;
    }

    void push(PlannedSet set, const CodedDataFeed& after) {
        set.feedBefore = feed_;
        feed_ = after;
        plan_.sets.push_back(std::move(set));
    }

    // Whether the next subtitle shown is meant to follow subtitle k without
    // a gap, replacing it in its epoch (`after`: the epoch once k is in).
    bool replacedAtEnd(std::size_t k, const EpochState& after) const {
        for (std::size_t j = k + 1; j < subtitles_.size(); ++j)
            if (!refused_[j]) return subtitles_[j].startTicks == subtitles_[k].endTicks && !overflows(after, j);
        return false;
    }

    // Readers take the step between two display sets' 32-bit PTS as the
    // shorter way round the clock: a step forward of 2^31 ticks (6 h 37
    // min) or more reads as a step back. Where the run's first subtitle
    // could be shown that far after the stream's last set, empty
    // compositions (clears of a clear screen) are put between, each less
    // than kLongestStep after the one before.
    void bridgeLongGap() {
        const auto first = std::find(refused_.begin(), refused_.end(), false);
        if (!stream_.started || first == refused_.end()) return;
        const CompliantSubtitle& sub = subtitles_[static_cast<std::size_t>(first - refused_.begin())];
        if (sub.endTicks - stream_.lastPts < kHalfClock) return;
        const std::int64_t gap = sub.startTicks - stream_.lastPts;
        const std::int64_t steps = gap / kLongestStep + 1;
        for (std::int64_t k = 1; k < steps; ++k) {
            PlannedSet set;
            set.work = planeClear_ + 1;  // at least a clear of the epoch before, whatever its windows
            set.minDts = minDts(false);
            const Trial trial = tryAt(set, stream_.lastPts + gap * k / steps, feed_, kNoLimit);
            push(std::move(set), trial.after);
        }
    }

    // Plans subtitle k, after `pending` (kNone when nothing is shown):
    // its show set, and the clear of the one before unless k replaces it.
    // Gives the subtitle shown now, whose clear is not yet planned.
    std::size_t planSubtitle(std::size_t k, std::size_t pending) {
        if (refused_[k]) {
            changes_.push_back({subtitles_[k].number, ScheduleChangeKind::Dropped, 0});
            return pending;
        }
        // A fresh epoch clears the plane from its DTS on: what is shown is
        // cleared at its end first, so that it is not cut short.
        const bool epochStart = !epoch_.open || overflows(epoch_, k);
        bool replaces = pending != kNone && !epochStart && subtitles_[pending].endTicks == subtitles_[k].startTicks;
        if (pending != kNone && !replaces) planClear(pending, Replacement::LeftOut);
        std::optional<Shown> shown = placeShow(k, epochStart);
        if (replaces && shown && shown->lateBy > kLongestOverstay) {
            // Kept until then, the one before would stay visibly past its
            // end: it is cleared at its end instead, where that is worth
            // it (see clearIsWorthIt).
            const std::int64_t replacedAt = shown->placed.show.pts;
            planClear(pending, Replacement::ShownLater);
            std::optional<Shown> afterClear = placeShow(k, epochStart);
            if (afterClear && clearIsWorthIt(replacedAt, plan_.sets.back().pts, afterClear->placed.show.pts)) {
                shown = std::move(afterClear);
                replaces = false;
            } else {
                unplanClear();
            }
        }
        if (!shown) {
            if (replaces) planClear(pending, Replacement::LeftOut);
            changes_.push_back({subtitles_[k].number, ScheduleChangeKind::Dropped, 0});
            dropped_[k] = true;
            return kNone;
        }
        if (replaces && shown->lateBy > 0)
            changes_.push_back({subtitles_[pending].number, ScheduleChangeKind::EndedLater, shown->lateBy,
                                Replacement::ShownLater});
        commitShow(std::move(*shown));
        return k;
    }

    // The clear at the subtitle's end. The show set left room for it,
    // unless the next subtitle was to replace it and could not (see
    // `replacement`): then it comes as soon as the rules allow.
    void planClear(std::size_t k, Replacement replacement) {
        PlannedSet set;
        set.work = clearWork_;
        set.minDts = minDts(false);
        const std::int64_t end = subtitles_[k].endTicks;
        const std::int64_t pts = std::max(end, set.minDts + set.work);
        clearChanged_ = pts > end;
        if (clearChanged_)
            changes_.push_back({subtitles_[k].number, ScheduleChangeKind::EndedLater, pts - end, replacement});
        const Trial trial = tryAt(set, pts, feed_, kNoLimit);
        push(std::move(set), trial.after);
    }

    // Whether the one before is to be cleared rather than kept until the
    // next one replaces it (at replacedAt): the clear (at clearedAt) must
    // end it more than a frame sooner, and cost the next one (then shown
    // at shownAfterClear) less than it saves. A clear that saves less
    // only blanks the screen between two subtitles meant to follow
    // each other.
    static bool clearIsWorthIt(std::int64_t replacedAt, std::int64_t clearedAt, std::int64_t shownAfterClear) {
        const std::int64_t saved = replacedAt - clearedAt;
        return saved > kLongestOverstay && shownAfterClear - replacedAt < saved;
    }

    // Takes back the clear just planned, and its change.
    void unplanClear() {
        feed_ = plan_.sets.back().feedBefore;
        plan_.sets.pop_back();
        if (clearChanged_) changes_.pop_back();
        clearChanged_ = false;
    }

    // Whether the subtitle's objects, in the slot the epoch gives it, would
    // pass the decoded-object buffer.
    bool overflows(const EpochState& epoch, std::size_t k) const {
        std::array<std::int64_t, kObjectIds> pixels = epoch.pixels;
        const std::size_t slot = epoch.shown % kSlots;
        const std::vector<Area> areas = areasOf(subtitles_[k]);
        for (std::size_t j = 0; j < areas.size(); ++j) pixels[slot * kObjectsPerSubtitle + j] = areas[j].pixels();
        return std::accumulate(pixels.begin(), pixels.end(), std::int64_t{0}) > pgs::kDecodedObjectBufferSize;
    }

    // The show set of subtitle k in the epoch state next (which it updates
    // with the objects and palette the subtitle defines).
    PlannedSet showSet(std::size_t k, EpochState& next, bool epochStart) const {
        const CompliantSubtitle& sub = subtitles_[k];
        const std::size_t slot = next.shown % kSlots;
        PlannedSet set;
        set.epochStart = epochStart;
        set.forced = sub.forced;
        set.paletteId = static_cast<std::uint8_t>(slot);
        set.definesPalette = true;
        set.paletteVersion = next.paletteDefined[slot] ? static_cast<std::uint8_t>(next.paletteVersion[slot] + 1) : 0;
        set.paletteSubtitle = k;
        next.paletteDefined[slot] = true;
        next.paletteVersion[slot] = set.paletteVersion;
        for (std::size_t j = 0; j < sub.objects.size(); ++j) {
            const CompliantObject& o = sub.objects[j];
            const std::size_t id = slot * kObjectsPerSubtitle + j;
            const auto version =
                next.objectDefined[id] ? static_cast<std::uint8_t>(next.objectVersion[id] + 1) : std::uint8_t{0};
            next.objectDefined[id] = true;
            next.objectVersion[id] = version;
            next.pixels[id] = std::int64_t{o.width} * o.height;
            set.placed.push_back({static_cast<std::uint16_t>(id), plan_.windows.windowOf({o.x, o.y, o.width, o.height}),
                                  o.x, o.y});
            set.defined.push_back({k, j, static_cast<std::uint16_t>(id), version, pgs::objectDecodeTicks(o.width, o.height)});
        }
        ++next.shown;
        next.open = true;
        return set;
    }

    // The set's work D with its objects decoded in it, or held already.
    std::int64_t workOf(const PlannedSet& set, bool decodedHere) const {
        std::vector<pgs::WorkObject> objects;
        for (std::size_t j = 0; j < set.placed.size(); ++j)
            objects.push_back({set.placed[j].windowId, decodedHere ? set.defined[j].decodeTicks : 0});
        return pgs::displaySetWorkTicks(set.epochStart, planeClear_, windows_, objects);
    }

    // A show set placed, with the set before it when that decodes its
    // objects.
    struct Placed {
        PlannedSet show;
        CodedDataFeed after;
        std::optional<PlannedSet> before;
        CodedDataFeed afterBefore;
        std::int64_t firstEarlyDts = 0;  // when its first object starts decoding there
    };

    // Subtitle k placed, not yet in the plan: the epoch once it is in, and
    // the change to its times.
    struct Shown {
        Placed placed;
        EpochState next;
        std::optional<ScheduleChange> change;
        std::int64_t lateBy = 0;  // its show set's PTS less its start
    };

    // Places the set that shows subtitle k: at its time with its objects
    // decoded in it; else with them decoded in the set before; else later.
    // Nothing when it cannot be shown before its end.
    std::optional<Shown> placeShow(std::size_t k, bool epochStart) const {
        const CompliantSubtitle& sub = subtitles_[k];
        EpochState next = epochStart ? EpochState{} : epoch_;
        if (epochStart) next.firstSet = plan_.sets.size();
        PlannedSet set = showSet(k, next, epochStart);
        set.work = workOf(set, true);
        set.minDts = minDts(epochStart);
        // Room for the clear at its end, unless the next one replaces it.
        const std::int64_t latest = sub.endTicks - (replacedAtEnd(k, next) ? 1 : clearWork_);
        const std::int64_t start = sub.startTicks;

        std::optional<Placed> own = earliest(set, std::nullopt, latest, start);
        if (own && own->show.pts == start) return Shown{std::move(*own), next, std::nullopt, 0};
        std::optional<Placed> early;
        if (!epochStart) early = earliest(set, decodedBefore(set), latest, start);
        if (early && early->show.pts == start) {
            const std::int64_t ownDts = start - set.work;
            const ScheduleChange change{sub.number, ScheduleChangeKind::DecodedEarlier, ownDts - early->firstEarlyDts};
            return Shown{std::move(*early), next, change, 0};
        }
        if (early && (!own || early->show.pts < own->show.pts)) own = std::move(early);
        if (!own) return std::nullopt;
        const std::int64_t lateBy = own->show.pts - start;
        return Shown{std::move(*own), next, ScheduleChange{sub.number, ScheduleChangeKind::ShownLater, lateBy}, lateBy};
    }

    void commitShow(Shown shown) {
        epoch_ = shown.next;
        if (shown.change) changes_.push_back(*shown.change);
        Placed& placed = shown.placed;
        if (placed.before) {
            feed_ = plan_.sets.back().feedBefore;
            plan_.sets.pop_back();
            push(std::move(*placed.before), placed.afterBefore);
        }
        push(std::move(placed.show), placed.after);
    }

    // The set before, of the same epoch, decoding the show set's objects
    // after its own: its DTS moves earlier, within its own limits.
    std::optional<Placed> decodedBefore(const PlannedSet& set) const {
        if (plan_.sets.size() <= epoch_.firstSet) return std::nullopt;
        Placed placed;
        PlannedSet before = plan_.sets.back();
        const std::int64_t ownDecoding = decodeChain(before);
        before.defined.insert(before.defined.end(), set.defined.begin(), set.defined.end());
        const Trial trial = tryAt(before, before.pts, before.feedBefore, kNoLimit);
        if (trial.fit != Fit::Fits) return std::nullopt;
        placed.firstEarlyDts = before.dts + ownDecoding;
        placed.afterBefore = trial.after;
        placed.show = set;
        placed.show.defined.clear();
        placed.show.work = workOf(placed.show, false);
        placed.show.minDts = before.pts;
        placed.before = std::move(before);
        return placed;
    }

    // The show set at its time, or the fewest ticks later that it keeps
    // every rule: after the set before, and once the feed has brought its
    // data in. With `carried`, its objects decode in the set before.
    std::optional<Placed> earliest(const PlannedSet& set, std::optional<Placed> carried, std::int64_t latest,
                                   std::int64_t start) const {
        if (carried && !carried->before) return std::nullopt;
        Placed placed = carried ? std::move(*carried) : Placed{set, {}, std::nullopt, {}, 0};
        const CodedDataFeed& feed = placed.before ? placed.afterBefore : feed_;
        PlannedSet& show = placed.show;
        std::int64_t pts = std::max(start, show.minDts + std::max(show.work, decodeChain(show)));
        // Each step waits at least for the bytes short; the buffer is full
        // within a step or two, so a few steps decide.
        constexpr int kMaxSteps = 64;
        for (int step = 0; step < kMaxSteps; ++step) {
            const Trial trial = tryAt(show, pts, feed, latest);
            if (trial.fit == Fit::Fits) {
                placed.after = trial.after;
                return placed;
            }
            if (trial.fit != Fit::FeedShort || trial.feed.fullAtStart) return std::nullopt;
            const std::int64_t wait =
                (trial.feed.shortBytes * pgs::kTicksPerSecond + pgs::kCodedDataBytesPerSecond - 1) /
                pgs::kCodedDataBytesPerSecond;
            pts += std::max<std::int64_t>(wait, 1);
        }
        return std::nullopt;
    }

    std::span<const CompliantSubtitle> subtitles_;
    const std::vector<bool>& refused_;
    StreamState& stream_;
    std::vector<ScheduleChange>& changes_;
    EpochPlan plan_;
    std::vector<pgs::WorkWindow> windows_;
    std::int64_t planeClear_ = 0;
    std::int64_t windowsWrite_ = 0;
    std::int64_t clearWork_ = 0;
    EpochState epoch_;
    CodedDataFeed feed_;      // after the last planned set
    bool clearChanged_ = false;  // the last clear planned came after its subtitle's end
    std::vector<bool> dropped_;
};

// A plan of the run with some subtitles left out, and what it would do to
// the stream.
struct Attempt {
    EpochPlan plan;
    StreamState stream;
    std::vector<ScheduleChange> changes;
    std::vector<bool> dropped;
    std::size_t shown = 0;
};

Attempt attempt(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& leftOut, Video video,
                const StreamState& stream) {
    Attempt a;
    a.stream = stream;
    Planner planner(subtitles, leftOut, video, a.stream, a.changes);
    a.plan = planner.plan();
    a.dropped = planner.dropped();
    for (std::size_t k = 0; k < subtitles.size(); ++k) a.shown += !leftOut[k] && !a.dropped[k] ? 1 : 0;
    return a;
}

bool holds(const EpochWindows& windows, const Area& picture) {
    return std::any_of(windows.areas.begin(), windows.areas.end(),
                       [&picture](const Area& window) { return inside(picture, window); });
}

// Leaves out the dropped subtitles whose pictures lie outside the windows
// the shown ones need: they widened the epoch's windows, and so the work
// of every set in it, for nothing. When nothing was shown, the one with
// the most pixels goes. False when no dropped subtitle widens them.
bool leaveOutWideners(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& dropped,
                      std::vector<bool>& leftOut) {
    std::vector<Area> shownAreas;
    for (std::size_t k = 0; k < subtitles.size(); ++k)
        if (!leftOut[k] && !dropped[k])
            for (const Area& a : areasOf(subtitles[k])) shownAreas.push_back(a);
    const EpochWindows windows = chooseWindows(shownAreas);
    const auto pixels = [&subtitles](std::size_t k) {
        std::int64_t n = 0;
        for (const Area& a : areasOf(subtitles[k])) n += a.pixels();
        return n;
    };
    std::size_t widest = subtitles.size();
    bool any = false;
    for (std::size_t k = 0; k < subtitles.size(); ++k) {
        if (leftOut[k] || !dropped[k]) continue;
        const std::vector<Area> areas = areasOf(subtitles[k]);
        if (std::all_of(areas.begin(), areas.end(), [&windows](const Area& a) { return holds(windows, a); }))
            continue;
        if (shownAreas.empty()) {
            if (widest == subtitles.size() || pixels(k) > pixels(widest)) widest = k;
        } else {
            leftOut[k] = true;
        }
        any = true;
    }
    if (shownAreas.empty() && any) leftOut[widest] = true;
    return any;
}

}  // namespace

EpochPlan planEpochs(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused, Video video,
                     StreamState& stream, std::vector<ScheduleChange>& changes) {
    // Windows are chosen from the pictures a plan would show: a subtitle
    // the plan drops must not widen them for the others. Each new plan
    // leaves out at least one more subtitle; the plan that shows the most
    // (the latest of equals: its windows are the smallest) is kept.
    std::vector<bool> leftOut = refused;
    Attempt best = attempt(subtitles, leftOut, video, stream);
    std::vector<bool> dropped = best.dropped;
    for (int plans = 1; plans < kMostPlansOfARun && leaveOutWideners(subtitles, dropped, leftOut); ++plans) {
        Attempt next = attempt(subtitles, leftOut, video, stream);
        dropped = next.dropped;
        if (next.shown >= best.shown) best = std::move(next);
    }
    stream = best.stream;
    changes.insert(changes.end(), best.changes.begin(), best.changes.end());
    return std::move(best.plan);
}

}  // namespace kolvar::compliant
