// The subtitle script's records: the raw texts the reader stores and the
// values decoded from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fixed_text.h"
#include "platform/paths.h"

namespace kolvar {

// Field sizes of the raw texts; longer values are cut to fit, as scripts
// written for the program expect. 15 characters hold the longest time
// ("hh:mm:ss.mmm") or pair of coordinates.
inline constexpr std::size_t kValueTextCapacity = 16;
// A picture name: 255 bytes, the usual file name limit.
inline constexpr std::size_t kNameTextCapacity = 256;

// The raw attribute texts of one subtitle element; empty when absent.
struct SubtitleEntry {
    FixedText<kValueTextCapacity> starttime;
    FixedText<kValueTextCapacity> endtime;
    FixedText<kValueTextCapacity> offset;
    FixedText<kValueTextCapacity> view;
    FixedText<kNameTextCapacity> image;
};

// The most subtitles a script may hold: the table's fixed capacity, enough
// for any film, reserved in one piece before reading.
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

// Behaviour a script asks for with an attribute of its root element. The
// first value of each is what a script without the attribute gets: the
// stream every earlier script gave.
enum class TimingOption {
    Classic,  // 90.09 ticks per millisecond: times stretched by 1.001
    Exact,    // 90 ticks per millisecond, the stream's own clock
};
enum class ColoursOption {
    Classic,  // full-range BT.601 as streams have always carried it
    Bt601,    // limited range, BT.601 coefficients (standard definition)
    Bt709,    // limited range, BT.709 coefficients (HD and UHD)
    Auto,     // Bt601 for videos of up to 576 lines, Bt709 above
};
enum class ObjectsOption {
    Classic,  // one object segment: larger pictures are refused
    Split,    // a picture continues over several object segments
};
enum class ReduceOption {
    Classic,  // reduce when transparency shows before the palette fills
    Always,   // reduce whenever the colours do not fit the palette
};

enum class LayoutOption {
    Classic,    // two display sets per subtitle, as streams have always been laid out
    Compliant,  // the decoding model's rules kept: cropped pictures, epochs, derived times
};

struct ScriptOptions {
    TimingOption timing = TimingOption::Classic;
    ColoursOption colours = ColoursOption::Classic;
    ObjectsOption objects = ObjectsOption::Classic;
    ReduceOption reduce = ReduceOption::Classic;
    LayoutOption layout = LayoutOption::Classic;

    bool operator==(const ScriptOptions&) const = default;
};

// The root element's raw texts and their decoded values.
struct ScriptSettings {
    FixedText<kValueTextCapacity> resolution;
    FixedText<kValueTextCapacity> defaultoffset;
    FixedText<kValueTextCapacity> timing;
    FixedText<kValueTextCapacity> colours;
    FixedText<kValueTextCapacity> objects;
    FixedText<kValueTextCapacity> reduce;
    FixedText<kValueTextCapacity> layout;
    // A full HD Blu-ray frame when the script gives no resolution.
    std::int32_t videoWidth = 1920;
    std::int32_t videoHeight = 1080;
    std::int32_t defaultX = 0;
    std::int32_t defaultY = 0;
    ScriptOptions options;
    // Each root tag as written, from "<kolvar" to its ">", so that the
    // attributes the reader did not take can be named.
    std::vector<std::string> rootTags;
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
    FixedText<kNameTextCapacity> imageName;
    FixedText<kPathCapacity> imagePath;
};

}  // namespace kolvar
