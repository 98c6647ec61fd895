// Decoding the raw script texts into times, positions and picture paths.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/script.h"

namespace kolvar {

// What became of one attribute's text.
enum class AttributeState {
    Absent,     // no text (for offset: the default position was taken)
    Parsed,     // the whole pattern was read
    Malformed,  // present, but the pattern stopped early: the values it did
                // not reach are the previous subtitle's
};

struct EntryReport {
    AttributeState starttime = AttributeState::Absent;
    AttributeState endtime = AttributeState::Absent;
    AttributeState offset = AttributeState::Absent;
    AttributeState image = AttributeState::Absent;
    // How many of a pattern's values were read, in pattern order (a time has
    // kClockTimeValues, an offset kOffsetValues); the rest stayed as they were.
    int starttimeValues = 0;
    int endtimeValues = 0;
    int offsetValues = 0;
};

inline constexpr int kClockTimeValues = 4;  // hours, minutes, seconds, milliseconds
inline constexpr int kOffsetValues = 2;     // x, y

struct SettingsReport {
    AttributeState resolution = AttributeState::Absent;
};

// Fills videoWidth, videoHeight, defaultX and defaultY from the settings'
// texts; values a text does not yield keep their defaults. Says whether the
// resolution was read whole.
SettingsReport decodeSettings(ScriptSettings& settings);

// Decodes an entry into `decoded` (values its texts do not yield stay from
// the previous entry) and says how each attribute fared. Prints nothing.
EntryReport decodeEntry(const SubtitleEntry& entry, const ScriptSettings& settings, std::string_view scriptDir,
                        DecodedEntry& decoded);

// A ClockTime in milliseconds, in 32-bit arithmetic.
std::int32_t toMilliseconds(const ClockTime& time);

}  // namespace kolvar
