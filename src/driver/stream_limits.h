// Values a PGS stream cannot hold as the script gives them: each is
// settled to what the stream can carry, or written as it always was, and
// said in a warning that names the value used. Each function gives the
// whole text of its lines, or nothing when there is nothing to say.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pgs/display_set_writer.h"
#include "script/entry_decoding.h"
#include "script/script.h"

namespace kolvar {

// A video size that is not a Blu-ray video size: kept, with a note.
std::string videoSizeNote(std::int32_t videoWidth, std::int32_t videoHeight);

// A resolution that does not read, or whose sides are not 1 to 65535,
// becomes the default 1920x1080; a size that is not a Blu-ray video size is
// kept, with a note.
std::string settleVideoSize(ScriptSettings& settings, const SettingsReport& report);

// A position the 16-bit fields cannot hold is moved to the nearest one
// they can: negative coordinates to 0, those above 65535 to 65535.
std::string clampPosition(std::int32_t number, DecodedEntry& decoded);

// The compliant layout cannot show anything on a video whose plane takes
// so long to clear that the least epoch start would wait a second or more
// between its decoding and its time (about 32 million pixels): the error
// line that ends such a run before the output is touched, or nothing.
std::string compliantVideoRefusal(std::int32_t videoWidth, std::int32_t videoHeight);

// A start or end beyond the 32-bit 90 kHz time stamps: written as it always
// was, wrapped round to the start of the film.
std::string clockWrapWarnings(std::int32_t number, const DecodedEntry& decoded, TickClock clock);

// A picture larger than decoders built to the Blu-ray model can hold.
std::string pictureSizeWarnings(std::int32_t number, std::int32_t width, std::int32_t height);

// How the compliant layout's warnings name a subtitle: "subtitle 12", or
// for a BDN file "event 3 (InTC \"00:00:01:00\")", and what it is
// ("subtitle" or "event") when the warning says it is skipped.
struct SubtitleName {
    std::string who;
    std::string_view noun;
};

// Under the compliant layout a subtitle the stream's times cannot carry is
// skipped: one that starts or ends beyond the 32-bit 90 kHz time stamps,
// or that does not end after it starts.
std::string compliantTimeRefusal(const SubtitleName& name, const ClockTime& start, const ClockTime& end,
                                 std::int64_t startTicks, std::int64_t endTicks);

// Under the compliant layout pictures that decoders built to the Blu-ray
// model cannot hold are refused: more than 4096 pixels on a side, or more
// than the 4 MiB object buffer decoded, all of a subtitle's pictures
// together. Sizes are of what would be encoded.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
std::string compliantSizeRefusal(const SubtitleName& name, std::span<const PictureSize> pictures);

}  // namespace kolvar
