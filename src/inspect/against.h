// Checking a stream against the source it was made from: is each subtitle
// shown from its start tick to its end tick, at its place, with its
// picture's alpha exact and colours within a few levels? A picture with
// more colours than a palette holds is reduced by the converter; for it
// the PSNR of what is shown is reported instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "inspect/source_events.h"

namespace kolvar::inspect {

// A display set that shows a picture, until the display set after it.
struct ShownSubtitle {
    std::size_t displaySet = 0;  // its number in the stream, from 1
    std::uint32_t pts = 0;
    std::uint32_t endPts = 0;
    bool ends = false;  // a later display set exists
    std::int32_t x = 0;  // the picture's bounding box on the video
    std::int32_t y = 0;
    RgbaImage picture;
};

// How far a colour may come out from the source's after the palette's
// conversion and back, in levels of 0-255.
inline constexpr int kColourTolerance = 3;

struct AgainstResult {
    std::string text;  // a line per event and the summary line
    bool anyOff = false;
};

AgainstResult compareWithSource(const SourceEvents& source, const std::vector<ShownSubtitle>& shown,
                                const std::string& sourcePath);

}  // namespace kolvar::inspect
