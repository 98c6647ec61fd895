// From a BDN document's texts to the events a stream shows: the format,
// each event's frames and ticks, its pictures' places, time order and no
// overlaps. Problems come back as message lines; nothing is printed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bdn/bdn.h"
#include "bdn/time_code.h"

namespace kolvar::bdn {

struct Format {
    VideoSize video;
    const FrameRate* rate = nullptr;
    bool dropFrame = false;  // only where the rate has drop-frame counting
};

struct FormatResult {
    std::optional<Format> format;
    std::string errors;    // "Error: " lines when the format cannot be used
    std::string warnings;  // "Warning: " lines about what was set aside
};

// Decodes VideoFormat, FrameRate and DropFrame ("True" in any case).
FormatResult decodeFormat(const Document& document);

// A picture of an event, placed on the video.
struct PlacedPicture {
    std::string fileName;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The size its Graphic gives, when Width and Height both read.
    std::optional<VideoSize> declaredSize;
};

// An event ready for the stream: shown from its first frame's tick up to
// the tick of the first frame it is no longer shown.
struct TimedEvent {
    std::int32_t number = 0;  // in document order, from 1
    std::string inTc;         // as written, for messages
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    bool forced = false;
    std::vector<PlacedPicture> pictures;  // one or two
};

struct EventPlan {
    std::vector<TimedEvent> events;  // in time order, none overlapping
    std::string warnings;            // one line per event set aside or changed
};

// The most pictures a display set shows at once: two windows.
inline constexpr std::size_t kMaxPicturesPerEvent = 2;

// Every event whose time codes read, whose OutTC is after its InTC and
// whose pictures are named and placed, sorted by InTC (stable); an event
// that starts before the previous one ends cuts that one short, and one
// that starts on the same frame as the next leaves it no time at all.
EventPlan planEvents(const Document& document, const Format& format);

}  // namespace kolvar::bdn
