// The compliant writer's plan of one epoch: its windows, and each display
// set with its times, what it composes and which objects and palette it
// defines. The planner decides; the segment writer only turns a plan into
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pgs/compliant_writer.h"
#include "pgs/decoding_model.h"

namespace kolvar::compliant {

struct Area {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t pixels() const { return std::int64_t{width} * height; }
};

// The windows of an epoch, id = index: one around every picture, or two
// bands apart (top and bottom, or left and right) when that is less to
// write.
struct EpochWindows {
    std::vector<Area> areas;
    // The window that holds an object of the epoch.
    std::uint8_t windowOf(const Area& object) const;
    std::vector<pgs::WorkWindow> work() const;
};
EpochWindows chooseWindows(std::span<const Area> pictures);

// The pictures of a subtitle as areas.
std::vector<Area> areasOf(const CompliantSubtitle& subtitle);

// An object a display set decodes: object k of subtitle s of the epoch.
struct DefinedObject {
    std::size_t subtitle = 0;
    std::size_t object = 0;
    std::uint16_t id = 0;
    std::uint8_t version = 0;
    std::int64_t decodeTicks = 0;
};

// An object a composition shows.
struct Placement {
    std::uint16_t id = 0;
    std::uint8_t windowId = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct PlannedSet {
    std::int64_t pts = 0;
    std::int64_t dts = 0;  // of the composition; at most pts - work
    bool epochStart = false;  // and then it also defines the windows
    bool forced = false;
    std::uint8_t paletteId = 0;
    bool definesPalette = false;
    std::uint8_t paletteVersion = 0;
    std::size_t paletteSubtitle = 0;  // whose palette it defines
    std::vector<Placement> placed;    // empty: the set clears the screen
    // Decoded in this order from the dts on, each after the one before:
    // the composed objects first, then those carried for the next subtitle.
    std::vector<DefinedObject> defined;

    // What the planner keeps to change the set later: its own work D, the
    // earliest DTS it may have, and the coded-data feed before it.
    std::int64_t work = 0;
    std::int64_t minDts = 0;
    pgs::CodedDataFeed feedBefore;
};

// What the stream has done before the epoch being planned.
struct StreamState {
    bool started = false;
    std::int64_t lastPts = 0;  // of the last display set written
    pgs::CodedDataFeed feed;   // after it
};

struct Video {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct EpochPlan {
    EpochWindows windows;
    std::vector<PlannedSet> sets;
};

// Plans the display sets of subtitles that share one run of epochs (each
// follows the one before closer than an epoch start's work, or the caller
// held them together); a subtitle in `refused` is dropped without a try.
// Adds every change to changes, in subtitle order, and moves the stream
// state past the plan.
EpochPlan planEpochs(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused, Video video,
                     StreamState& stream, std::vector<ScheduleChange>& changes);

// A run planned, maybe in two parts: each part's plan holds the subtitles
// from `first` on (its sets' subtitle indices count from there) up to the
// next part's first.
struct RunPart {
    std::size_t first = 0;
    EpochPlan plan;
};

// Plans a run as planEpochs does, and where that drops or moves subtitles,
// also split in two at a gap between subtitles, the second part in epochs
// of its own: the plan that changes least is kept (fewest dropped, then
// fewest ticks moved).
std::vector<RunPart> planRun(std::span<const CompliantSubtitle> subtitles, const std::vector<bool>& refused,
                             Video video, StreamState& stream, std::vector<ScheduleChange>& changes);

// The work of an epoch start that shows this subtitle in windows of its
// own: a gap before it longer than this holds a new epoch.
std::int64_t ownEpochStartWork(const CompliantSubtitle& subtitle, Video video);

}  // namespace kolvar::compliant
