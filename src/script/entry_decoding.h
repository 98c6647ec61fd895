// Decoding the raw script texts into times, positions and picture paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "script/script.h"

namespace kolvar {

// Fills videoWidth, videoHeight, defaultX and defaultY from the settings'
// texts; values a text does not yield keep their defaults.
void decodeSettings(ScriptSettings& settings);

// Decodes entry number `number` into `decoded` (values its texts do not
// yield stay from the previous entry) and prints its "including" line.
void decodeEntry(std::int32_t number, const SubtitleEntry& entry, const ScriptSettings& settings,
                 std::string_view scriptDir, DecodedEntry& decoded, Console& console);

// The line decodeEntry prints for an entry.
std::string includingLine(std::int32_t number, const ClockTime& start, const ClockTime& end, bool forced);

// A ClockTime in milliseconds, in 32-bit arithmetic.
std::int32_t toMilliseconds(const ClockTime& time);

}  // namespace kolvar
