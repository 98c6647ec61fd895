// The subtitle script's records: the raw texts the reader stores and the
// values decoded from them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fixed_text.h"

namespace kolvar {

// The raw attribute texts of one subtitle element; empty when absent.
struct SubtitleEntry {
    FixedText<16> starttime;
    FixedText<16> endtime;
    FixedText<16> offset;
    FixedText<16> view;
    FixedText<256> image;
};

inline constexpr std::int32_t kMaxSubtitles = 16384;

// The entry table, numbered from 1 in script order. Capacity for every
// entry is reserved up front, so reading allocates nothing per element.
struct SubtitleTable {
    SubtitleTable() { entries.reserve(kMaxSubtitles); }
    std::vector<SubtitleEntry> entries;
    std::int32_t entryCount() const { return static_cast<std::int32_t>(entries.size()); }
    // Entry by its 1-based number.
    const SubtitleEntry& entry(std::int32_t number) const { return entries[static_cast<std::size_t>(number - 1)]; }
};

// The root element's raw texts and their decoded values.
struct ScriptSettings {
    FixedText<16> resolution;
    FixedText<16> defaultoffset;
    std::int32_t videoWidth = 1920;
    std::int32_t videoHeight = 1080;
    std::int32_t defaultX = 0;
    std::int32_t defaultY = 0;
};

struct ClockTime {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t millis = 0;
};

// The current subtitle's decoded values. A value that its text does not
// yield keeps the previous entry's value, so one instance lives for a run.
struct DecodedEntry {
    ClockTime start;
    ClockTime end;
    std::int32_t startMs = 0;
    std::int32_t endMs = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t forced = 0;
    FixedText<256> imageName;
    FixedText<1000> imagePath;
};

}  // namespace kolvar
