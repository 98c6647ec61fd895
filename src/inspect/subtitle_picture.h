// The picture a display set shows: its objects composed within their
// bounding box, coloured from the palette it uses.
#pragma once

#include "image/image.h"
#include "inspect/colours.h"
#include "inspect/display_set.h"
#include "inspect/epoch.h"

namespace kolvar::inspect {

// RGBA, transparent where no object is. Palette entries the epoch does not
// define are transparent. Empty (0 x 0) when no shown object is decoded.
RgbaImage composePicture(const Epoch& epoch, std::uint8_t paletteId, const std::vector<CompositionObject>& placements,
                         ColourConversion conversion);

}  // namespace kolvar::inspect
