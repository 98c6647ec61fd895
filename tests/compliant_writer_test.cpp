// The compliant writer: every stream it writes keeps every rule the
// inspector checks, shows each subtitle when asked (or reports why not),
// and clears it at its end.
#include "pgs/compliant_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "pgs/compliant_plan.h"
#include "pgs/decoding_model.h"
#include "pgs/segment_layout.h"
#include "support/compliant_pictures.h"
#include "support/lcg.h"
#include "support/memory_sink.h"

namespace kolvar::test {
namespace {

using Kind = ScheduleChangeKind;

CompliantSubtitle subtitle(std::int32_t number, std::int64_t start, std::int64_t end, std::vector<Picture> pictures) {
    return compliantSubtitle(number, start, end, pictures);
}

CompliantSubtitle withFullPalette(CompliantSubtitle s) {
    s.palette.count = 256;
    for (std::size_t k = 3; k < 256; ++k) {
        s.palette.red[k] = static_cast<std::uint8_t>(k);
        s.palette.alpha[k] = 255;
    }
    return s;
}

// A line of text at the bottom of an HD video.
const Picture kLine{200, 900, 1500, 100};

std::string findingsText(const inspect::Inspection& inspection) {
    std::ostringstream text;
    for (const inspect::Finding& f : inspection.findings.list())
        text << "set " << f.displaySet << " [" << f.rule << "] " << f.text << "\n";
    return text.str();
}

std::size_t countOf(const inspect::Inspection& inspection, inspect::Severity severity) {
    return inspection.findings.count(severity);
}

// What the screen does: at pts, shows subtitle number (0: clears).
struct Event {
    std::int64_t pts;
    bool shows;
    bool operator==(const Event&) const = default;
};

// The events the stream should have for what was asked, with the writer's
// changes: each subtitle shown at its time (or as much later as it says),
// and cleared at its end (or as much later as it says) unless the next one
// replaces it then.
// A subtitle that starts a fresh epoch (epochStarts: the times of the
// stream's epoch starts) clears the plane: the one before it is cleared at
// its end first, even when it was to be replaced.
std::vector<Event> expectedEvents(const std::vector<CompliantSubtitle>& subs, const std::vector<ScheduleChange>& changes,
                                  const std::vector<std::int64_t>& epochStarts) {
    const auto ticksOf = [&changes](std::int32_t number, Kind kind) -> std::int64_t {
        for (const ScheduleChange& c : changes)
            if (c.number == number && c.kind == kind) return kind == Kind::Dropped ? 1 : c.ticks;
        return 0;
    };
    std::vector<Event> events;
    const CompliantSubtitle* previous = nullptr;
    const auto clearPrevious = [&] {
        events.push_back({previous->endTicks + ticksOf(previous->number, Kind::EndedLater), false});
    };
    for (const CompliantSubtitle& s : subs) {
        if (ticksOf(s.number, Kind::Dropped) != 0) continue;
        const std::int64_t shown = s.startTicks + ticksOf(s.number, Kind::ShownLater);
        const bool freshEpoch = std::find(epochStarts.begin(), epochStarts.end(), shown) != epochStarts.end();
        const bool replaced = previous != nullptr && previous->endTicks +
                                                         ticksOf(previous->number, Kind::EndedLater) == shown;
        if (previous != nullptr && (!replaced || freshEpoch)) clearPrevious();
        events.push_back({shown, true});
        previous = &s;
    }
    if (previous != nullptr) clearPrevious();
    return events;
}

struct Written {
    std::vector<std::uint8_t> bytes;
    std::vector<ScheduleChange> changes;
    inspect::Inspection inspection;
};

Written writeAll(const std::vector<CompliantSubtitle>& subs, std::int32_t width = 1920, std::int32_t height = 1080) {
    CompliantWriter writer(width, height, PaletteColours::Limited709);
    MemorySink sink;
    Written w;
    for (const CompliantSubtitle& s : subs) {
        EXPECT_TRUE(writer.add(s, sink));
        for (const ScheduleChange& c : writer.takeChanges()) w.changes.push_back(c);
    }
    EXPECT_TRUE(writer.finish(sink));
    for (const ScheduleChange& c : writer.takeChanges()) w.changes.push_back(c);
    w.bytes = sink.bytes();
    w.inspection = inspect::inspectStream(w.bytes, {});
    return w;
}

// Every rule kept, and the screen shows what was asked, changed only as
// the changes say.
void expectCompliant(const Written& w, const std::vector<CompliantSubtitle>& subs) {
    if (w.bytes.empty()) {
        EXPECT_TRUE(expectedEvents(subs, w.changes, {}).empty());
        return;
    }
    EXPECT_EQ(countOf(w.inspection, inspect::Severity::Error), 0u) << findingsText(w.inspection);
    EXPECT_EQ(countOf(w.inspection, inspect::Severity::Warning), 0u) << findingsText(w.inspection);
    std::vector<Event> events;
    std::vector<std::int64_t> epochStarts;
    for (const inspect::DisplaySetRecord& r : w.inspection.sets) {
        // A clear of a clear screen (bridging a long gap) changes nothing.
        if (!r.shown() && (events.empty() || !events.back().shows)) continue;
        events.push_back({r.pts, r.shown()});
        if (r.state == pgs::kStateEpochStart) epochStarts.push_back(r.pts);
    }
    EXPECT_EQ(events, expectedEvents(subs, w.changes, epochStarts));
    for (std::size_t k = 1; k < w.inspection.sets.size(); ++k)
        EXPECT_EQ(w.inspection.sets[k].compositionNumber,
                  static_cast<std::uint16_t>(w.inspection.sets[k - 1].compositionNumber + 1));
}

std::size_t epochStarts(const Written& w) {
    std::size_t n = 0;
    for (const inspect::DisplaySetRecord& r : w.inspection.sets) n += r.state == pgs::kStateEpochStart ? 1 : 0;
    return n;
}

std::vector<Kind> kindsOf(const std::vector<ScheduleChange>& changes) {
    std::vector<Kind> kinds;
    for (const ScheduleChange& c : changes) kinds.push_back(c.kind);
    return kinds;
}

// An epoch start of kLine on an HD plane: the plane clear (longer than
// decoding the line), then writing its window.
const std::int64_t kLineEpochStart = pgs::planeWriteTicks(1920, 1080) + pgs::planeWriteTicks(kLine.width, kLine.height);
constexpr std::int64_t kSecond = 90000;
constexpr std::int64_t kHalfClock = std::int64_t{1} << 31;  // of the 32-bit PTS
constexpr std::int64_t kFrame4s = 4 * kSecond;

struct GapCase {
    const char* name;
    std::int64_t gap;
    std::size_t epochs;
};

TEST(CompliantWriter, GapsBetweenTwoSubtitlesJoinAnEpochOrStartOne) {
    const GapCase cases[] = {
        {"back to back", 0, 1},
        {"one frame at 23.976, short", 3753, 1},
        {"one frame at 23.976", 3754, 1},
        {"65 ms", 5850, 1},
        {"exactly an epoch start's work", kLineEpochStart, 1},
        {"a tick more", kLineEpochStart + 1, 2},
        {"two frames at 23.976", 7507, 2},
        {"a second", kSecond, 2},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CompliantSubtitle> subs{subtitle(1, kSecond, 2 * kSecond, {kLine}),
                                                  subtitle(2, 2 * kSecond + c.gap, 4 * kSecond, {kLine})};
        const Written w = writeAll(subs);
        expectCompliant(w, subs);
        EXPECT_TRUE(w.changes.empty());
        EXPECT_EQ(epochStarts(w), c.epochs);
    }
}

TEST(CompliantWriter, ARunHoldingTooMuchCodeIsCut) {
    std::vector<CompliantSubtitle> subs;
    for (int k = 0; k < 4; ++k) subs.push_back(subtitle(k + 1, (k + 1) * kSecond, (k + 2) * kSecond, {kLine}));
    const std::size_t lineCode = subs[0].objects[0].code.size();
    // Three lines' code fit; the fourth opens an epoch of its own, after
    // the third is cleared at its end.
    CompliantWriter writer(1920, 1080, PaletteColours::Limited709, 3 * lineCode);
    MemorySink sink;
    for (const CompliantSubtitle& s : subs) ASSERT_TRUE(writer.add(s, sink));
    EXPECT_FALSE(sink.bytes().empty());  // the first run is written when the fourth comes
    ASSERT_TRUE(writer.finish(sink));
    Written w;
    w.changes = writer.takeChanges();
    w.bytes = sink.bytes();
    w.inspection = inspect::inspectStream(w.bytes, {});
    expectCompliant(w, subs);
    EXPECT_EQ(epochStarts(w), 2u);
    ASSERT_EQ(kindsOf(w.changes), std::vector<Kind>{Kind::ShownLater});
    EXPECT_EQ(w.changes[0].number, 4);
    EXPECT_TRUE(w.changes[0].afterHeldCodeCut);  // the cut, not the decoding, makes it later
}

TEST(CompliantWriter, ALongChainOfBackToBackSubtitlesIsOneEpoch) {
    std::vector<CompliantSubtitle> subs;
    for (int k = 0; k < 600; ++k)
        subs.push_back(subtitle(k + 1, kSecond + k * 3754, kSecond + (k + 1) * 3754,
                                {{200 + k % 7 * 10, 880 + k % 5 * 10, 1400, 100 + k % 3}}));
    const Written w = writeAll(subs);
    expectCompliant(w, subs);
    EXPECT_TRUE(w.changes.empty());
    EXPECT_EQ(epochStarts(w), 1u);
}

struct ChangeCase {
    const char* name;
    std::int32_t width, height;  // of the video
    std::vector<CompliantSubtitle> subs;
    std::vector<Kind> kinds;  // of the changes, in order
    std::vector<std::int64_t> ticks = {};  // of the changes, where the case says
};

std::vector<ChangeCase> changeCases() {
    const Picture topLine{200, 40, 1500, 100};
    const Picture big4k{896, 56, 2048, 2048};  // 4 MiB decoded
    const Picture line4k{1000, 1900, 1800, 100};
    return {
        {"8x8 pictures, back to back", 1920, 1080,
         {subtitle(1, kSecond, kSecond + 3754, {{0, 0, 8, 8}}),
          subtitle(2, kSecond + 3754, kSecond + 7508, {{1912, 1072, 8, 8}})},
         {}},
        {"two pictures at the top and bottom", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {topLine, kLine}), subtitle(2, 2 * kSecond, 3 * kSecond, {kLine}),
          subtitle(3, 3 * kSecond, 4 * kSecond, {topLine})},
         {}},
        {"standard definition, back to back and a frame apart", 720, 480,
         {subtitle(1, kSecond, 2 * kSecond, {{10, 380, 700, 90}}), subtitle(2, 2 * kSecond, 3 * kSecond, {{10, 10, 700, 90}}),
          subtitle(3, 3 * kSecond + 3754, 4 * kSecond, {{0, 0, 720, 480}})},
         {}},
        {"4096 wide", 4096, 2160, {subtitle(1, kSecond, 2 * kSecond, {{0, 2000, 4096, 160}})}, {}},
        {"half a 4K frame, then a whole one", 3840, 2160,
         {subtitle(1, kSecond, 2 * kSecond, {{0, 1080, 3840, 1080}}),
          subtitle(2, 3 * kSecond, 4 * kSecond, {{0, 0, 3840, 2160}})},
         {Kind::Dropped}},
        // The first DTS is 1, after it the plane clear and the window write.
        {"shown at the stream's very start", 1920, 1080, {subtitle(1, 0, kSecond, {kLine})}, {Kind::ShownLater},
         {1 + 5832 + 422}},
        // The line decodes in 844 ticks and its window is written in 422:
        // after 1000 ticks the second is decoded in the first one's set.
        {"a subtitle shorter than the next one's decoding", 1920, 1080,
         {subtitle(1, kSecond, kSecond + 1000, {kLine}), subtitle(2, kSecond + 1000, 2 * kSecond, {kLine})},
         {Kind::DecodedEarlier}},
        // Writing the window around both takes 4860 ticks, after the first
        // is shown: the second comes less than a frame late, and the first
        // stays until then.
        {"a short subtitle, then a large one back to back", 1920, 1080,
         {subtitle(1, kSecond, kSecond + 2000, {kLine}),
          subtitle(2, kSecond + 2000, 2 * kSecond, {{0, 100, 1920, 900}})},
         {Kind::EndedLater, Kind::ShownLater},
         {4860 + 1 - 2000, 4860 + 1 - 2000}},
        // The third comes 4561 ticks late (its window written after the
        // second is shown), more than a frame; cleared at its end, the
        // second would leave the third no time before its own end, so it
        // stays until the third replaces it.
        {"a subtitle that stays past its end because a clear would cost the next one", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}), subtitle(2, 2 * kSecond, 2 * kSecond + 300, {kLine}),
          subtitle(3, 2 * kSecond + 300, 2 * kSecond + 12000, {{0, 100, 1920, 900}})},
         {Kind::EndedLater, Kind::ShownLater},
         {4860 + 1 - 300, 4860 + 1 - 300}},
        // The epoch's window (5400 ticks to write) holds the fourth back
        // 50 ms; clearing the third at its end would come no sooner than
        // the fourth replaces it, and hold the fourth back longer: the
        // third stays, and the screen never goes blank between them.
        {"a short subtitle in a large window, then one back to back", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {{100, 900, 300, 40}}),
          subtitle(2, 2 * kSecond, 3 * kSecond, {{0, 40, 1920, 1000}}),
          subtitle(3, 3 * kSecond, 3 * kSecond + 900, {{100, 900, 300, 40}}),
          subtitle(4, 3 * kSecond + 900, 4 * kSecond, {{100, 100, 300, 40}})},
         {Kind::EndedLater, Kind::ShownLater},
         {5400 + 1 - 900, 5400 + 1 - 900}},
        // The second's code comes in long after the first's end: the first
        // is cleared at its end, and the screen is blank until the second.
        {"a subtitle, then one the coded-data feed brings frames later, back to back", 1920, 1080,
         {subtitle(1, kSecond, kSecond + 3754, {{0, 0, 1000, 1000, Content::Busy}}),
          subtitle(2, kSecond + 3754, 2 * kSecond, {{0, 0, 1000, 500, Content::Busy}})},
         {Kind::ShownLater}},
        // The second opens an epoch, its gap just enough for its own
        // window; the third, back to back, widens the epoch's window, which
        // the epoch start must write: it comes that much later.
        {"an epoch whose window grows after its start", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}), subtitle(2, 2 * kSecond + kLineEpochStart + 1, 3 * kSecond, {kLine}),
          subtitle(3, 3 * kSecond, 4 * kSecond, {{100, 850, 1700, 120}})},
         {Kind::ShownLater},
         {pgs::planeWriteTicks(1700, 150) - pgs::planeWriteTicks(kLine.width, kLine.height)}},
        {"a short subtitle back to back, then dropped", 1920, 1080,
         {subtitle(1, kSecond, kSecond + 300, {kLine}), subtitle(2, kSecond + 300, kSecond + 600, {kLine}),
          subtitle(3, 3 * kSecond, 4 * kSecond, {kLine})},
         {Kind::EndedLater, Kind::Dropped}},
        // The line's window takes 422 ticks to write; the set after a clear
        // needs that and a tick, its picture decoded in the clear.
        {"a gap of the window's write and a tick", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}), subtitle(2, 2 * kSecond + 423, 3 * kSecond, {kLine})},
         {Kind::DecodedEarlier}},
        {"a gap of the window's write", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}), subtitle(2, 2 * kSecond + 422, 3 * kSecond, {kLine})},
         {Kind::ShownLater},
         {1}},
        {"a gap too short for the window's write", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}), subtitle(2, 2 * kSecond + 10, 3 * kSecond, {kLine})},
         {Kind::ShownLater},
         {413}},
        {"shorter than its decoding, alone", 1920, 1080, {subtitle(1, kSecond, kSecond + 100, {kLine})},
         {Kind::Dropped}},
        // Refused as given (the caller pads small pictures), reported in
        // its place among the held ones.
        {"a picture under 8 pixels among others", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}), subtitle(2, 2 * kSecond, 3 * kSecond, {{0, 0, 7, 8}}),
          subtitle(3, 3 * kSecond, 4 * kSecond, {kLine}), subtitle(4, 4 * kSecond + 10, 5 * kSecond, {kLine})},
         {Kind::Dropped, Kind::ShownLater}},
        // Frames at 59.94 Hz, a big picture that fills the decoded-object
        // buffer and a line, taking turns: no frame holds the big one's
        // decoding, and its window would leave no time to write the lines'.
        // The lines are shown, in a window of their own.
        {"4K: pictures that cannot be shown among lines that can, back to back", 3840, 2160,
         {subtitle(1, 3 * kSecond, 3 * kSecond + 1502, {big4k}),
          subtitle(2, 3 * kSecond + 1502, 3 * kSecond + 3003, {line4k}),
          subtitle(3, 3 * kSecond + 3003, 3 * kSecond + 4505, {big4k}),
          subtitle(4, 3 * kSecond + 4505, 4 * kSecond, {line4k})},
         {Kind::Dropped, Kind::Dropped, Kind::DecodedEarlier}},
        {"4K: a picture that cannot be shown before two lines that can, back to back", 3840, 2160,
         {subtitle(1, 3 * kSecond, 3 * kSecond + 1502, {big4k}),
          subtitle(2, 3 * kSecond + 1502, 3 * kSecond + 3003, {line4k}),
          subtitle(3, 3 * kSecond + 3003, 4 * kSecond, {line4k})},
         {Kind::Dropped, Kind::DecodedEarlier}},
        // The steps between display sets stay under half the 32-bit clock,
        // which readers would take as a step back: empty compositions
        // bridge the gap when the second could be shown that far after the
        // first one's clear.
        {"a gap of half the 32-bit clock", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}),
          subtitle(2, 2 * kSecond + kHalfClock - kSecond, 2 * kSecond + kHalfClock, {kLine})},
         {}},
        {"a gap of half the 32-bit clock, a tick short", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}),
          subtitle(2, 2 * kSecond + kHalfClock - kSecond - 1, 2 * kSecond + kHalfClock - 1, {kLine})},
         {}},
        {"a gap of three quarters of the 32-bit clock", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {kLine}),
          subtitle(2, kHalfClock + kHalfClock / 2, kHalfClock + kHalfClock / 2 + kSecond, {kLine})},
         {}},
        // Three one-frame lines, then two frames later a large picture:
        // one epoch for all would have a window around everything, too
        // slow to write for the third line, which would be dropped and
        // the others moved. The lines get an epoch of their own, shown as
        // timed; the large picture comes later (its epoch start's work),
        // and the line after it waits for its window.
        {"one-frame lines, then a large picture two frames later", 1920, 1080,
         {subtitle(1, kFrame4s + 4 * 3754, kFrame4s + 5 * 3754, {{566, 387, 600, 60}}),
          subtitle(2, kFrame4s + 5 * 3754, kFrame4s + 6 * 3754, {{650, 390, 300, 40}}),
          subtitle(3, kFrame4s + 6 * 3754, kFrame4s + 7 * 3754, {{600, 950, 700, 60}}),
          subtitle(4, kFrame4s + 9 * 3754, kFrame4s + 12 * 3754, {{0, 0, 1920, 958}}),
          subtitle(5, kFrame4s + 12 * 3754, kFrame4s + 17 * 3754, {{113, 20, 700, 70}})},
         {Kind::ShownLater, Kind::EndedLater, Kind::ShownLater}},
        // The same twice over, a frame apart: the run is split before both
        // large pictures and before the second group of lines, whose epoch
        // start comes a little after the line before it is cleared.
        {"one-frame lines before a large picture, twice", 1920, 1080,
         {subtitle(1, kFrame4s + 4 * 3754, kFrame4s + 5 * 3754, {{566, 387, 600, 60}}),
          subtitle(2, kFrame4s + 5 * 3754, kFrame4s + 6 * 3754, {{650, 390, 300, 40}}),
          subtitle(3, kFrame4s + 6 * 3754, kFrame4s + 7 * 3754, {{600, 950, 700, 60}}),
          subtitle(4, kFrame4s + 9 * 3754, kFrame4s + 12 * 3754, {{0, 0, 1920, 958}}),
          subtitle(5, kFrame4s + 12 * 3754, kFrame4s + 17 * 3754, {{113, 20, 700, 70}}),
          subtitle(6, kFrame4s + 18 * 3754, kFrame4s + 19 * 3754, {{566, 387, 600, 60}}),
          subtitle(7, kFrame4s + 19 * 3754, kFrame4s + 20 * 3754, {{650, 390, 300, 40}}),
          subtitle(8, kFrame4s + 20 * 3754, kFrame4s + 21 * 3754, {{600, 950, 700, 60}}),
          subtitle(9, kFrame4s + 23 * 3754, kFrame4s + 26 * 3754, {{0, 0, 1920, 958}}),
          subtitle(10, kFrame4s + 26 * 3754, kFrame4s + 31 * 3754, {{113, 20, 700, 70}})},
         {Kind::ShownLater, Kind::EndedLater, Kind::ShownLater, Kind::ShownLater, Kind::ShownLater, Kind::EndedLater,
          Kind::ShownLater}},
        {"a palette of 256 colours", 1920, 1080, {withFullPalette(subtitle(1, kSecond, 2 * kSecond, {kLine}))}, {}},
        // 1,048,092 bytes of code, within the 1 MiB buffer with its size
        // fields and the set's other segments.
        {"the most code an object may have", 1920, 1080,
         {subtitle(1, kSecond, 2 * kSecond, {{0, 0, 1000, 1046, Content::Busy}})},
         {}},
        // Two of them pass the 4 MiB decoded-object buffer: the second
        // needs an epoch of its own, and waits for its start.
        {"4K pictures that fill the decoded-object buffer, back to back", 3840, 2160,
         {subtitle(1, kSecond, 2 * kSecond, {{0, 1560, 3840, 600}}),
          subtitle(2, 2 * kSecond, 3 * kSecond, {{0, 1560, 3840, 600}})},
         {Kind::ShownLater}},
    };
}

TEST(CompliantWriter, ChangesOnlyWhatTheRulesForbidAndSaysSo) {
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        const Written w = writeAll(c.subs, c.width, c.height);
        expectCompliant(w, c.subs);
        EXPECT_EQ(kindsOf(w.changes), c.kinds);
        if (!c.ticks.empty()) {
            std::vector<std::int64_t> ticks;
            for (const ScheduleChange& change : w.changes) ticks.push_back(change.ticks);
            EXPECT_EQ(ticks, c.ticks);
        }
    }
}

struct WindowCase {
    const char* name;
    std::vector<compliant::Area> pictures;
    std::vector<compliant::Area> windows;
};

TEST(CompliantWriter, WindowsAreOneAroundEveryPictureOrTwoBandsApart) {
    const WindowCase cases[] = {
        {"one picture", {{200, 900, 1500, 100}}, {{200, 900, 1500, 100}}},
        {"lines at the bottom", {{200, 900, 1500, 100}, {300, 950, 1000, 80}}, {{200, 900, 1500, 130}}},
        {"top and bottom", {{200, 900, 1500, 100}, {300, 40, 1000, 80}, {200, 880, 100, 20}},
         {{300, 40, 1000, 80}, {200, 880, 1500, 120}}},
        {"left and right", {{0, 500, 100, 100}, {1800, 0, 100, 1000}}, {{0, 500, 100, 100}, {1800, 0, 100, 1000}}},
        // Bands that touch do not overlap.
        {"touching", {{0, 0, 1000, 500}, {0, 500, 10, 10}}, {{0, 0, 1000, 500}, {0, 500, 10, 10}}},
        // Apart, but one window is no more to write.
        {"overlapping rows", {{0, 0, 1000, 500}, {0, 400, 1000, 500}}, {{0, 0, 1000, 900}}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const compliant::EpochWindows windows = compliant::chooseWindows(c.pictures);
        ASSERT_EQ(windows.areas.size(), c.windows.size());
        for (std::size_t k = 0; k < c.windows.size(); ++k) {
            EXPECT_EQ(windows.areas[k].x, c.windows[k].x);
            EXPECT_EQ(windows.areas[k].y, c.windows[k].y);
            EXPECT_EQ(windows.areas[k].width, c.windows[k].width);
            EXPECT_EQ(windows.areas[k].height, c.windows[k].height);
        }
        for (const compliant::Area& p : c.pictures) {
            const compliant::Area& w = windows.areas[windows.windowOf(p)];
            EXPECT_TRUE(p.x >= w.x && p.y >= w.y && p.x + p.width <= w.x + w.width && p.y + p.height <= w.y + w.height);
        }
    }
}

TEST(CompliantWriter, ABurstOfLargePicturesWaitsForTheCodedDataFeed) {
    // Each picture is about 770 KB of code; one comes every 5 frames,
    // faster than 2,000,000 bytes/s bring them in.
    std::vector<CompliantSubtitle> subs;
    for (int k = 0; k < 8; ++k)
        subs.push_back(subtitle(k + 1, kSecond + k * 18770, kSecond + (k + 1) * 18770,
                                {{0, 600, 1920, 400, Content::Busy}}));
    const Written w = writeAll(subs);
    expectCompliant(w, subs);
    EXPECT_FALSE(w.changes.empty());
    for (const ScheduleChange& c : w.changes) {
        EXPECT_NE(c.kind, Kind::DecodedEarlier);
        EXPECT_FALSE(c.afterHeldCodeCut);  // the feed makes them later, not the held code
    }
}

// Films of every kind of timing and picture, drawn at random (the same on
// every run): gaps of nothing, a tick, a frame, around an epoch start's
// work and longer; subtitles from a few ticks to seconds; one or two
// pictures anywhere, some of them large. Whatever the writer changes, the
// stream keeps every rule and shows what its changes say.
TEST(CompliantWriter, RandomFilmsKeepEveryRule) {
    const std::int64_t gaps[] = {0, 0, 0, 1, 100, 423, 3754, 5850, 11664, 11665, 40000, kSecond};
    const std::int64_t lengths[] = {50, 1000, 3754, 20000, kSecond, 3 * kSecond};
    std::vector<Kind> kinds;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Lcg random(seed);
        const auto pick = [&random](const auto& list) { return list[random.below(std::size(list))]; };
        const auto picture = [&random](std::int32_t top, std::int32_t bottom) {
            const auto width = static_cast<std::int32_t>(8 + random.below(random.below(4) == 0 ? 1900 : 600));
            const auto height = static_cast<std::int32_t>(8 + random.below(random.below(4) == 0 ? 400 : 80));
            const auto x = static_cast<std::int32_t>(random.below(static_cast<std::uint32_t>(1920 - width + 1)));
            const auto span = std::max<std::int32_t>(1, bottom - top - height + 1);
            const auto y = top + static_cast<std::int32_t>(random.below(static_cast<std::uint32_t>(span)));
            return Picture{x, std::min(y, bottom - height), width, height,
                           random.below(3) == 0 ? Content::Busy : Content::Pattern};
        };
        std::vector<CompliantSubtitle> subs;
        std::int64_t at = kSecond / 2;
        for (int k = 0; k < 120; ++k) {
            const std::int64_t start = at + pick(gaps);
            const std::int64_t end = start + pick(lengths);
            std::vector<Picture> pictures{picture(560, 1080)};
            if (random.below(4) == 0) pictures.push_back(picture(0, 500));
            subs.push_back(subtitle(k + 1, start, end, pictures));
            at = end;
        }
        const Written w = writeAll(subs);
        expectCompliant(w, subs);
        for (const ScheduleChange& c : w.changes) kinds.push_back(c.kind);
    }
    // The films make the writer change times in every way it can.
    for (const Kind kind : {Kind::DecodedEarlier, Kind::ShownLater, Kind::Dropped, Kind::EndedLater})
        EXPECT_NE(std::count(kinds.begin(), kinds.end(), kind), 0);
}

// Takes the first acceptedWrites writes and refuses every one after them.
class RefusingSink final : public ByteSink {
public:
    explicit RefusingSink(int acceptedWrites) : accepted_(acceptedWrites) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        if (accepted_-- <= 0) return false;
        kept_.insert(kept_.end(), bytes.begin(), bytes.end());
        return true;
    }
    const std::vector<std::uint8_t>& kept() const { return kept_; }

private:
    int accepted_;
    std::vector<std::uint8_t> kept_;
};

TEST(CompliantWriter, ARefusedWriteStopsTheStream) {
    CompliantWriter writer(1920, 1080, PaletteColours::Limited709);
    RefusingSink sink(3);
    EXPECT_TRUE(writer.add(subtitle(1, kSecond, 2 * kSecond, {kLine}), sink));  // held back
    EXPECT_FALSE(writer.add(subtitle(2, 5 * kSecond, 6 * kSecond, {kLine}), sink));
    EXPECT_FALSE(writer.add(subtitle(3, 7 * kSecond, 8 * kSecond, {kLine}), sink));
    EXPECT_FALSE(writer.finish(sink));
    // The three segments written first stay: the composition, window and
    // palette of the first set.
    ASSERT_GE(sink.kept().size(), 3 * pgs::kHeaderSize);
    EXPECT_EQ(sink.kept()[10], pgs::kTypePcs);
}

}  // namespace
}  // namespace kolvar::test
