/*
 * Builds the RGBA picture of a display set in two passes over its placements. The first pass finds
 * the bounding box of the shown (cropped) areas of the decoded objects. The second pass copies
 * each object's colour indices into that box through one 256-entry colour table built from the
 * epoch's palette. Placements whose object is absent or not decoded are skipped in both passes, so
 * the box and the drawing always agree. The picture's origin is the box's top-left corner, so each
 * object lands at its placement less (left, top).
 */
#include "inspect/subtitle_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace kolvar::inspect {

namespace {

// Two objects far apart could span a huge box; such a set is outside any
// video, reported as such, and not drawn.
constexpr std::int64_t kMaxPicturePixels = 8192 * 8192;

using ColourTable = std::array<std::array<std::uint8_t, 4>, 256>;

// The table starts all zero, so a missing palette or an undefined entry gives zero RGBA. Indices
// that refer to such entries come out transparent.
ColourTable colourTable(const Epoch& epoch, std::uint8_t paletteId, ColourConversion conversion) {
    ColourTable table{};
    const auto palette = epoch.palettes.find(paletteId);
    if (palette == epoch.palettes.end()) return table;
    for (std::size_t i = 0; i < 256; ++i) {
        if (!palette->second.defined[i]) continue;
        const PaletteEntry& e = palette->second.entries[i];
        table[i] = toRgba(e.y, e.cr, e.cb, e.alpha, conversion);
    }
    return table;
}

// Yields null both for an id the epoch lacks and for one present but not decoded; every caller
// treats the two alike.
const ObjectState* decodedObject(const Epoch& epoch, std::uint16_t id) {
    const auto found = epoch.objects.find(id);
    return found != epoch.objects.end() && found->second.decoded ? &found->second : nullptr;
}

// The shown part of the object: its crop, kept within the object.
struct SourceArea {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// Clamping keeps the area inside the object. For example, a 100x50 object with a crop at x 90,
// width 30 gives x 90, width min(30, 10) = 10. A crop at x 120 gives x 100 and width 0, so nothing
// is drawn.
SourceArea sourceArea(const ObjectState& object, const CompositionObject& placement) {
    if (!placement.cropped) return {0, 0, object.width, object.height};
    const std::int32_t x = std::min<std::int32_t>(placement.cropX, object.width);
    const std::int32_t y = std::min<std::int32_t>(placement.cropY, object.height);
    return {x, y, std::min<std::int32_t>(placement.cropWidth, object.width - x),
            std::min<std::int32_t>(placement.cropHeight, object.height - y)};
}

// The source row is (area.y + row) * object.width + area.x. The destination is shifted by the box
// origin. memcpy replaces pixels rather than blending, so where placements overlap, the later one
// in the list wins.
void drawObject(RgbaImage& picture, std::int32_t left, std::int32_t top, const ObjectState& object,
                const CompositionObject& placement, const ColourTable& colours) {
    const SourceArea area = sourceArea(object, placement);
    for (std::int32_t row = 0; row < area.height; ++row) {
        const std::uint8_t* source = object.indices.data() +
                                     static_cast<std::size_t>(area.y + row) * static_cast<std::size_t>(object.width) +
                                     static_cast<std::size_t>(area.x);
        std::uint8_t* out = picture.row(placement.y - top + row) + static_cast<std::size_t>(placement.x - left) * 4;
        for (std::int32_t col = 0; col < area.width; ++col, out += 4) std::memcpy(out, colours[source[col]].data(), 4);
    }
}

}  // namespace

RgbaImage composePicture(const Epoch& epoch, std::uint8_t paletteId, const std::vector<CompositionObject>& placements,
                         ColourConversion conversion) {
    // Starting from these extremes, a list with no decoded object leaves right <= left, and the
    // early return below yields a 0 x 0 picture.
    std::int32_t left = std::numeric_limits<std::int32_t>::max(), top = left;
    std::int32_t right = 0, bottom = 0;
    for (const CompositionObject& placement : placements) {
        const ObjectState* object = decodedObject(epoch, placement.objectId);
        if (object == nullptr) continue;
        const SourceArea area = sourceArea(*object, placement);
        left = std::min<std::int32_t>(left, placement.x);
        top = std::min<std::int32_t>(top, placement.y);
        // The box covers only the shown crop: an object at x 100 with a crop width of 300 reaches
        // right = 400 whatever its full width.
        right = std::max(right, placement.x + area.width);
        bottom = std::max(bottom, placement.y + area.height);
    }
    RgbaImage picture;
    if (right <= left || bottom <= top) return picture;
    // The product is taken in 64 bits. For example, 10000 x 8000 = 80,000,000 exceeds 8192 * 8192
    // = 67,108,864, so an empty picture is returned.
    if (std::int64_t{right - left} * (bottom - top) > kMaxPicturePixels) return picture;
    picture.width = right - left;
    picture.height = bottom - top;
    // Four zeroed bytes per pixel make every pixel that no object covers transparent.
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4, 0);
    const ColourTable colours = colourTable(epoch, paletteId, conversion);
    for (const CompositionObject& placement : placements) {
        if (const ObjectState* object = decodedObject(epoch, placement.objectId))
            drawObject(picture, left, top, *object, placement, colours);
    }
    return picture;
}

}  // namespace kolvar::inspect
