// The result of inspecting a stream: one record per display set, the
// findings and a summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image/image.h"
#include "inspect/colours.h"
#include "inspect/display_set.h"
#include "inspect/findings.h"

namespace kolvar::inspect {

struct ShownObject {
    std::uint16_t id = 0;
    std::uint8_t windowId = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;  // as shown: the crop size when cropped
    std::int32_t height = 0;
    bool forced = false;
    bool cropped = false;
    bool known = false;  // the epoch defines the object
};

struct PaletteSummary {
    std::uint8_t id = 0;
    std::uint8_t version = 0;
    std::size_t entries = 0;
};

struct DisplaySetRecord {
    std::size_t number = 0;
    std::uint32_t pts = 0;
    std::uint32_t dts = 0;
    std::uint16_t compositionNumber = 0;
    std::uint8_t state = 0;
    bool paletteUpdateOnly = false;
    std::uint8_t paletteId = 0;
    std::vector<WindowDefinition> windows;  // defined in this set
    std::vector<ShownObject> objects;       // composed by this set
    std::vector<PaletteSummary> palettes;   // defined in this set
    std::size_t byteCount = 0;
    // Shows a subtitle: composes objects, and is not only a palette
    // change of what is already shown (as fades are made).
    bool shown() const { return !objects.empty() && !paletteUpdateOnly; }
    bool forced() const;
};

struct StreamSummary {
    std::size_t displaySets = 0;
    std::size_t shown = 0;
    std::size_t forced = 0;
    std::uint32_t firstPts = 0;  // of the first shown set
    std::uint32_t lastPts = 0;   // of the last display set
    std::int32_t largestWidth = 0;
    std::int32_t largestHeight = 0;
    std::size_t largestDisplaySet = 0;
    std::size_t streamBytes = 0;
};

struct Inspection {
    std::vector<DisplaySetRecord> sets;
    Findings findings;
    StreamSummary summary;
};

struct InspectOptions {
    // Video size to check positions against; 0 takes each composition's.
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    ColourConversion colours = ColourConversion::Auto;
};

// Called for every display set that shows something, with the picture it
// shows: the composed objects within their bounding box, as RGBA. A
// palette-only update is drawn when it changes the picture on screen.
using PictureSink = std::function<void(const DisplaySetRecord&, const RgbaImage&)>;

// Reads and checks the whole stream. With a picture sink, also composes
// every picture shown, in the same pass.
Inspection inspectStream(std::span<const std::uint8_t> stream, const InspectOptions& options,
                         const PictureSink* pictures = nullptr);

}  // namespace kolvar::inspect
