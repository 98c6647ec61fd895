// The driver's own notes about what was left out or looks wrong: every line
// begins "Warning: " and goes to standard error, so that standard output
// stays exactly as it always was. Each function gives the whole text, one
// or more lines, or nothing when there is nothing to say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/png_decoder.h"
#include "script/entry_decoding.h"
#include "script/script.h"

namespace kolvar {

// Attributes that were missing or did not read, so that a value of the
// previous subtitle is used; and an end that is not after the start.
std::string entryWarnings(std::int32_t number, const SubtitleEntry& entry, const EntryReport& report,
                          const DecodedEntry& decoded);

// A picture that could not be used, with the reason.
std::string skippedPictureWarning(std::string_view imageName, PngStatus status);

// The short reason a picture could not be used.
std::string_view pictureProblem(PngStatus status);

// A picture that does not lie wholly inside the video at its position.
std::string placementWarning(std::int32_t number, const DecodedEntry& decoded, std::int32_t pictureWidth,
                             std::int32_t pictureHeight, const ScriptSettings& settings);

// The end of the previously included subtitle, for the overlap check.
struct IncludedSpan {
    std::int32_t number = 0;  // 0: none included yet
    ClockTime end;
    std::int32_t endMs = 0;
};

// A subtitle that starts before the previously included one ends.
std::string overlapWarning(std::int32_t number, const DecodedEntry& decoded, const IncludedSpan& previous);

// The count of skipped subtitles at the end of a run.
std::string skippedCountWarning(std::int32_t skipped, std::int32_t total);

}  // namespace kolvar
