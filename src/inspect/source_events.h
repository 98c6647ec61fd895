// The subtitles a stream was made from, as kolvar converts them: from a
// BDN file (each event at its frames' exact ticks) or a script (at the
// ticks its own timing option gives), each with the picture it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace kolvar::inspect {

struct SourceEvent {
    std::int32_t number = 0;  // in the source, from 1
    std::int64_t startTicks = 0;
    std::int64_t endTicks = 0;
    std::int32_t x = 0;  // the picture's top left corner (two pictures: their bounding box's)
    std::int32_t y = 0;
    RgbaImage picture;     // two pictures drawn over their bounding box
    std::string name;      // the picture file(s), for messages
    bool loaded = false;   // false: the picture could not be read (the converter skipped it)
};

struct SourceEvents {
    std::vector<SourceEvent> events;  // in the order the converter writes them
    std::string error;                // why the source cannot be read; events empty then
};

// Reads the BDN file or script at path and loads every picture it names.
SourceEvents readSourceEvents(const std::string& path);

}  // namespace kolvar::inspect
