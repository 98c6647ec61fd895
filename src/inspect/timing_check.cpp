/*
 * Checks each display set's timestamps against its own segments, the set before it and the
 * decoding model, reporting rule breaks into the findings. For each set, the caller calls enter
 * (which puts its PTS on an unwrapped clock) and then check. check runs the order rule, then the
 * segment, work and gap rules, and then drains the set's segment bytes from the coded-data feed.
 * Between sets it keeps the previous set, the unwrapped clock, the last in-order segment DTS and
 * the feed. A set that goes back resets the DTS order and the feed, so later sets are measured
 * from it. A set without DTS skips the model rules and is not fed.
 */
#include "inspect/timing_check.h"

#include <string>

#include "inspect/clock.h"
#include "inspect/rules.h"
#include "inspect/stream_reader.h"
#include "pgs/segment_layout.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

// Casts the value so that it matches the %lld conversions given to formatText.
long long ll(std::int64_t value) { return static_cast<long long>(value); }

// Half the 32-bit clock: a step of this or more reads as one back.
constexpr std::uint32_t kHalfClockTicks = std::uint32_t{1} << 31;

}  // namespace

// The subtraction wraps in 32 bits, and the signed cast picks the shorter way round. With later
// 0x10 and earlier 0xFFFFFFF0 the result is +32. A step of exactly 2^31 becomes INT32_MIN, which
// reads as back.
std::int64_t ticksSince(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

// The values are ticks of a 90 kHz clock: 90000/24 = 3750, 90000/25 = 3600, 90000 * 1001/30000 =
// 3003, 90000/50 = 1800, 90000 * 1001/60000 = 1501.5 rounded to 1502, and 90000 * 1001/24000 =
// 3753.75 rounded to 3754.
std::int64_t frameTicks(std::uint8_t frameRateCode) {
    switch (frameRateCode) {
        case 0x20: return 3750;  // 24
        case 0x30: return 3600;  // 25
        case 0x40: return 3003;  // 29.97
        case 0x60: return 1800;  // 50
        case 0x70: return 1502;  // 59.94
        default: return 3754;    // 23.976 (0x10), and codes no player relies on
    }
}

// previous_ only advances in check, so enter must be followed by check for each set. Otherwise
// every set would read as a first one. For example, setPts_ 0xFFFFFF00 and a new PTS 0x100 step by
// +512 on the unwrapped clock.
void TimingCheck::enter(const DisplaySet& set) {
    goesBack_ = previous_ != nullptr && ticksSince(set.pts, setPts_) < 0;
    // A set that goes back starts the clock again, as the first set does.
    const bool starts = previous_ == nullptr || goesBack_;
    setPtsUnwrapped_ = starts ? set.pts : setPtsUnwrapped_ + ticksSince(set.pts, setPts_);
    setPts_ = set.pts;
}

// This holds for times within half the clock of the entered set's PTS; farther times fold the
// other way.
std::int64_t TimingCheck::unwrapped(std::uint32_t ticks) const { return setPtsUnwrapped_ + ticksSince(ticks, setPts_); }

bool TimingCheck::check(const DisplaySet& set, const SetWork& work) {
    const bool ordered = checkOrder(set);
    // DTS 0 is taken as no decoding times.
    const bool timed = set.dts != 0;
    if (!timed)
        findings_.breaks(Severity::Warning, rule::kNoDecodingTimes,
                         "the composition's DTS is 0: the set carries no decoding times, so its timing cannot be "
                         "checked against the decoding model");
    if (ordered && timed) {
        checkSegments(set, work);
        checkWork(set, work);
        // The set before a backward step belongs to the old timeline, so gaps from it would mean
        // nothing.
        if (!goesBack_) checkGaps(set, work);
    }
    // A set shown at the same time as the one before is still fed: its bytes still pass through
    // the buffer.
    if (timed) feed(set);
    // The set is kept as the previous one even when it failed the order rule, so the next set
    // compares with it.
    previous_ = &set;
    return ordered && timed;
}

// A set whose time goes backwards is said once; the rules between sets
// then start again from it, as from a stream's first set, so that what
// follows is measured the same way by every rule.
bool TimingCheck::checkOrder(const DisplaySet& set) {
    if (previous_ == nullptr) return true;
    if (goesBack_) {
        // Later on the clock as written, but too far: the shorter way
        // round the 32-bit clock is back.
        const std::string forward =
            set.pts > previous_->pts
                ? formatText(" (%s is %s later, but the 32-bit clock reads a step of %s or more as one back)",
                             clockText(set.pts).c_str(), clockText(set.pts - previous_->pts).c_str(),
                             clockText(kHalfClockTicks).c_str())
                : std::string();
        findings_.breaks(Severity::Error, rule::kTimeOrder,
                         formatText("time goes backwards: after display set %zu at %s%s", previous_->number,
                                    clockText(previous_->pts).c_str(), forward.c_str()));
        // The last DTS and the feed from before the jump are dropped. Otherwise every following
        // segment would be judged out of order, and the buffer would be filled across the jump.
        hasDts_ = false;
        feed_ = pgs::CodedDataFeed{};
        return true;
    }
    // An equal PTS returns false, and check then skips every other rule for this set.
    if (ticksSince(set.pts, previous_->pts) == 0) {
        findings_.breaks(Severity::Error, rule::kTimeOrder,
                         formatText("shown at the same time as display set %zu", previous_->number));
        return false;
    }
    return true;
}

void TimingCheck::checkSegments(const DisplaySet& set, const SetWork& work) {
    for (const SegmentTiming& s : set.segments) {
        const char* name = segmentName(s.type);
        if (ticksSince(s.pts, set.pts) > 0)
            findings_.breaks(Severity::Error, rule::kSegmentAfterComposition,
                             formatText("%s segment at byte %zu is shown at %s, after its composition", name, s.offset,
                                        clockText(s.pts).c_str()));
        // DTS 0 in palette and end segments is how many muxers write "no
        // DTS": said once, and left out of the other rules.
        if (s.dts == 0 && s.type != pgs::kTypePcs) {
            findings_.breaks(Severity::Warning, rule::kDtsBeforeComposition,
                             formatText("%s segment at byte %zu has DTS 0, before the composition's DTS %s", name,
                                        s.offset, clockText(set.dts).c_str()));
            continue;
        }
        // The composition's own segment is compared with set.dts too; for it the step is zero and
        // no finding results.
        if (ticksSince(s.dts, set.dts) < 0)
            findings_.breaks(Severity::Warning, rule::kDtsBeforeComposition,
                             formatText("%s segment at byte %zu has DTS %s, before the composition's DTS %s", name,
                                        s.offset, clockText(s.dts).c_str(), clockText(set.dts).c_str()));
        const bool beforeOwn = ticksSince(s.pts, s.dts) < 0;
        // A PTS before the segment's own DTS is named first. Only when both DTS checks pass is the
        // one-second wait tested.
        if (beforeOwn || ticksSince(s.pts, set.dts) < 0)
            findings_.breaks(Severity::Error, rule::kPresentedBeforeDecoded,
                             formatText("%s segment at byte %zu is shown at %s, before %s DTS %s", name, s.offset,
                                        clockText(s.pts).c_str(), beforeOwn ? "its" : "the composition's",
                                        clockText(beforeOwn ? s.dts : set.dts).c_str()));
        else if (ticksSince(s.pts, s.dts) >= pgs::kMaxSegmentWaitTicks)
            findings_.breaks(Severity::Error, rule::kSecondWait,
                             formatText("%s segment at byte %zu waits %lld ticks from its DTS to its PTS, a second "
                                        "or more",
                                        name, s.offset, ll(ticksSince(s.pts, s.dts))));
        // lastDts_ advances only on an in-order DTS, so one early DTS does not lower the baseline
        // for the segments after it.
        if (hasDts_ && ticksSince(s.dts, lastDts_) < 0)
            findings_.breaks(Severity::Error, rule::kDtsOrder,
                             formatText("%s segment at byte %zu has DTS %s, earlier than the DTS %s before it", name,
                                        s.offset, clockText(s.dts).c_str(), clockText(lastDts_).c_str()));
        else
            lastDts_ = s.dts;
        hasDts_ = true;
        if (s.type == pgs::kTypeWds) {
            const std::int64_t wait = ticksSince(s.pts, s.dts);
            if (wait == 0)
                findings_.breaks(Severity::Warning, rule::kWindowWait,
                                 formatText("window segment at byte %zu has its PTS equal to its DTS", s.offset));
            else if (wait > 2 * work.planeClearTicks)
                findings_.breaks(Severity::Warning, rule::kWindowWait,
                                 formatText("window segment at byte %zu waits %lld ticks from its DTS to its PTS, "
                                            "more than twice the plane clear (%lld)",
                                            s.offset, ll(wait), ll(2 * work.planeClearTicks)));
        }
    }
}

void TimingCheck::checkWork(const DisplaySet& set, const SetWork& work) {
    // Budget is PTS minus DTS. A budget of 9000 against work of 9450 is 450 ticks short, shown in
    // milliseconds via kTicksPerMillisecond.
    const std::int64_t budget = ticksSince(set.pts, set.dts);
    if (budget >= work.work) return;
    findings_.breaks(Severity::Warning, rule::kDecodeTime,
                     formatText("the DTS leaves %lld ticks before the PTS; the set's work takes %lld (%.2f ms short)",
                                ll(budget), ll(work.work),
                                static_cast<double>(work.work - budget) / kTicksPerMillisecond));
}

void TimingCheck::checkGaps(const DisplaySet& set, const SetWork& work) {
    if (previous_ == nullptr) return;
    const std::int64_t gap = ticksSince(set.pts, previous_->pts);
    // An epoch start must begin decoding strictly after the previous set's PTS; a DTS equal to
    // that PTS counts as an overlap.
    if (work.epochStart && ticksSince(set.dts, previous_->pts) <= 0)
        findings_.breaks(Severity::Error, rule::kEpochOverlap,
                         formatText("the epoch starts decoding at %s, while display set %zu of the epoch before is "
                                    "not yet shown (at %s)",
                                    clockText(set.dts).c_str(), previous_->number, clockText(previous_->pts).c_str()));
    // The gap must exceed the window write time; a gap equal to it is reported.
    if (set.hasWindowSegment && gap <= work.windowsWriteTicks)
        findings_.breaks(Severity::Error, rule::kWindowGap,
                         formatText("shown %lld ticks after display set %zu, not more than writing its windows takes "
                                    "(%lld)",
                                    ll(gap), previous_->number, ll(work.windowsWriteTicks)));
    const std::int64_t frame = frameTicks(set.composition.frameRate);
    // For example, with code 0x30 (3600 ticks), a palette-only update 3000 ticks after the set
    // before is warned.
    if (set.composition.paletteUpdateOnly && gap < frame)
        findings_.breaks(Severity::Warning, rule::kPaletteGap,
                         formatText("a palette-only update %lld ticks after display set %zu, less than a video frame "
                                    "(%lld)",
                                    ll(gap), previous_->number, ll(frame)));
}

// Every segment drains the buffer at its DTS; one without a DTS at its
// composition's.
void TimingCheck::feed(const DisplaySet& set) {
    for (const SegmentTiming& s : set.segments) {
        const std::uint32_t at = s.dts != 0 ? s.dts : set.dts;
        // The feed is drained at unwrapped times, so a 32-bit wrap inside the stream does not run
        // its clock backwards. Segments are drained in stream order, and shortBytes gives how far
        // the feed fell short.
        if (!feed_.drain(unwrapped(at), static_cast<std::int64_t>(s.bytes)))
            findings_.breaks(Severity::Error, rule::kCodedDataFeed,
                             formatText("the coded-data feed runs dry at %s: the %s segment at byte %zu needs %lld "
                                        "bytes more than 2,000,000 bytes/s have brought into the 1 MiB buffer",
                                        clockText(at).c_str(), segmentName(s.type), s.offset,
                                        ll(feed_.shortBytes())));
    }
}

}  // namespace kolvar::inspect
