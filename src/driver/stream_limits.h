// Values a PGS stream cannot hold as the script gives them: each is
// settled to what the stream can carry, or written as it always was, and
// said in a warning that names the value used. Each function gives the
// whole text of its lines, or nothing when there is nothing to say.
#pragma once

#include <cstdint>
#include <string>

#include "pgs/display_set_writer.h"
#include "script/entry_decoding.h"
#include "script/script.h"

namespace kolvar {

// A resolution that does not read, or whose sides are not 1 to 65535,
// becomes the default 1920x1080; a size that is not a Blu-ray video size is
// kept, with a note.
std::string settleVideoSize(ScriptSettings& settings, const SettingsReport& report);

// A position the 16-bit fields cannot hold is moved to the nearest one
// they can: negative coordinates to 0, those above 65535 to 65535.
std::string clampPosition(std::int32_t number, DecodedEntry& decoded);

// A start or end beyond the 32-bit 90 kHz time stamps: written as it always
// was, wrapped round to the start of the film.
std::string clockWrapWarnings(std::int32_t number, const DecodedEntry& decoded, TickClock clock);

// A picture larger than decoders built to the Blu-ray model can hold.
std::string pictureSizeWarnings(std::int32_t number, std::int32_t width, std::int32_t height);

}  // namespace kolvar
