/*
 * Builds a contact sheet PNG. add shrinks each picture at once into a thumbnail over a
 * checkerboard. write sorts the cells by pts, labels them, lays them out in up to four columns and
 * streams the sheet row by row to a PNG writer. The sheet is drawn one band (row of cells) at a
 * time into a reused buffer, so only one band is held in memory. Labels are made only in write,
 * which reorders cells_ in place.
 */
#include "inspect/contact_sheet.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "inspect/clock.h"
#include "inspect/glyphs.h"
#include "inspect/png_file.h"
#include "platform/console.h"

namespace kolvar::inspect {

namespace {

// Four cells of 480 pixels make a sheet as wide as an HD frame.
constexpr std::int32_t kColumns = 4;
constexpr std::int32_t kPadding = 8;
// A cell is 480 wide: a 464-pixel thumbnail with 8 pixels of padding each side, so four cells give
// 1920.
constexpr std::int32_t kThumbnailWidth = 480 - 2 * kPadding;
constexpr std::int32_t kThumbnailMaxHeight = 160;
constexpr std::int32_t kLabelScale = 2;
// Room for a label drawn at double glyph height, with padding below it.
constexpr std::int32_t kLabelHeight = kGlyphHeight * kLabelScale + kPadding;
constexpr std::int32_t kCellWidth = kThumbnailWidth + 2 * kPadding;
// Checkerboard squares and greys behind the pictures; the sheet's own
// background and the label colour.
constexpr std::int32_t kCheckerSize = 8;
constexpr std::uint8_t kCheckerLight = 0x9A;
constexpr std::uint8_t kCheckerDark = 0x66;
constexpr std::array<std::uint8_t, 4> kSheetBackground{0x20, 0x20, 0x20, 0xFF};
constexpr std::array<std::uint8_t, 4> kLabelColour{0xFF, 0xFF, 0xFF, 0xFF};

std::uint8_t checkerGrey(std::int32_t x, std::int32_t y) {
    // Squares of kCheckerSize alternate; e.g. (0,0) is light and (8,0) dark. Callers pass
    // thumbnail coordinates, so squares are measured in thumbnail pixels.
    return ((x / kCheckerSize + y / kCheckerSize) % 2) == 0 ? kCheckerLight : kCheckerDark;
}

// The average over one box of source pixels composited over grey.
void averageBox(const RgbaImage& picture, std::int32_t x0, std::int32_t y0, std::int32_t scale, std::uint8_t grey,
                std::uint8_t* out) {
    std::array<std::uint32_t, 3> sum{};
    std::uint32_t count = 0;
    // Boxes at the right or bottom edge are cut to the picture, so count can be less than scale
    // squared.
    const std::int32_t x1 = std::min(x0 + scale, picture.width);
    const std::int32_t y1 = std::min(y0 + scale, picture.height);
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x0) * 4;
        for (std::int32_t x = x0; x < x1; ++x, p += 4, ++count)
            for (std::size_t c = 0; c < 3; ++c) sum[c] += (p[c] * p[3] + grey * (255u - p[3]) + 127) / 255;
    }
    // The rounded mean of the box.
    for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    out[3] = 0xFF;
}

void fillPixels(std::uint8_t* pixels, std::size_t count, const std::array<std::uint8_t, 4>& colour) {
    for (std::size_t k = 0; k < count; ++k) std::memcpy(pixels + k * 4, colour.data(), 4);
}

}  // namespace

RgbaImage thumbnailOf(const RgbaImage& picture, std::int32_t maxWidth, std::int32_t maxHeight) {
    // The smallest whole factor that meets both limits, at least 1; e.g. 1920x1080 into 464x160
    // takes max(5, 7) = 7, giving a 275x155 thumbnail.
    const std::int32_t scale =
        std::max({1, (picture.width + maxWidth - 1) / maxWidth, (picture.height + maxHeight - 1) / maxHeight});
    RgbaImage thumbnail;
    thumbnail.width = (picture.width + scale - 1) / scale;
    thumbnail.height = (picture.height + scale - 1) / scale;
    thumbnail.pixels.resize(static_cast<std::size_t>(thumbnail.width) * static_cast<std::size_t>(thumbnail.height) * 4);
    for (std::int32_t y = 0; y < thumbnail.height; ++y)
        for (std::int32_t x = 0; x < thumbnail.width; ++x)
            averageBox(picture, x * scale, y * scale, scale, checkerGrey(x, y),
                       thumbnail.row(y) + static_cast<std::size_t>(x) * 4);
    return thumbnail;
}

void ContactSheet::add(std::uint32_t pts, bool forced, const RgbaImage& picture) {
    // The label stays empty until write.
    cells_.push_back({pts, forced, {}, thumbnailOf(picture, kThumbnailWidth, kThumbnailMaxHeight)});
}

void ContactSheet::labelInTimeOrder() {
    // The stable sort keeps add order among equal times, the same rule timeOrderNumbers uses to
    // number pictures.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.pts < b.pts; });
    for (std::size_t k = 0; k < cells_.size(); ++k)
        cells_[k].label =
            formatText("#%zu %s%s", k + 1, clockText(cells_[k].pts).c_str(), cells_[k].forced ? " F" : "");
}

std::vector<std::int32_t> ContactSheet::bandHeights(std::size_t columns) const {
    // One band per row of cells, each as tall as its tallest thumbnail, with room for the label
    // above and padding below.
    std::vector<std::int32_t> heights((cells_.size() + columns - 1) / columns, 0);
    for (std::size_t k = 0; k < cells_.size(); ++k)
        heights[k / columns] = std::max(heights[k / columns], cells_[k].thumbnail.height);
    for (std::int32_t& height : heights) height += kLabelHeight + kPadding;
    return heights;
}

// One row of cells: labels over pictures on the sheet's background.
void ContactSheet::drawBand(RgbaImage& band, std::size_t firstCell, std::size_t columns) const {
    // The whole band is filled first, so a thumbnail narrower or shorter than its cell leaves
    // background around it.
    fillPixels(band.pixels.data(), band.pixels.size() / 4, kSheetBackground);
    for (std::size_t c = 0; c < columns && firstCell + c < cells_.size(); ++c) {
        const Cell& cell = cells_[firstCell + c];
        const auto left = static_cast<std::size_t>(static_cast<std::int32_t>(c) * kCellWidth + kPadding);
        drawText(band, static_cast<std::int32_t>(left), 0, cell.label, kLabelScale, kLabelColour);
        for (std::int32_t r = 0; r < cell.thumbnail.height; ++r)
            std::memcpy(band.row(kLabelHeight + r) + left * 4, cell.thumbnail.row(r),
                        static_cast<std::size_t>(cell.thumbnail.width) * 4);
    }
}

bool ContactSheet::write(const std::string& path) {
    // An empty sheet writes no file.
    if (cells_.empty()) return false;
    labelInTimeOrder();
    // With fewer than four cells, the sheet is only as wide as the cells it has.
    const std::size_t columns = std::min<std::size_t>(kColumns, cells_.size());
    const std::vector<std::int32_t> heights = bandHeights(columns);
    // Top padding plus each band; each band carries its own bottom padding, so none is added after
    // the last.
    std::int64_t height = kPadding;
    for (const std::int32_t band : heights) height += band;
    const auto width = static_cast<std::int32_t>(columns) * kCellWidth;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    PngRowWriter png;
    // The height is checked against the signed 32-bit limit before the unsigned cast.
    if (height > 0x7FFFFFFF || !png.open(path, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                         PngRowWriter::Channels::OpaqueRgb))
        return false;

    std::vector<std::uint8_t> padding(rowBytes);
    fillPixels(padding.data(), static_cast<std::size_t>(width), kSheetBackground);
    for (std::int32_t r = 0; r < kPadding; ++r) png.writeRow(padding);
    RgbaImage band;
    band.width = width;
    for (std::size_t b = 0; b < heights.size(); ++b) {
        band.height = heights[b];
        // The same buffer is resized for each band, since bands differ in height.
        band.pixels.resize(rowBytes * static_cast<std::size_t>(band.height));
        drawBand(band, b * columns, columns);
        for (std::int32_t r = 0; r < band.height; ++r) png.writeRow({band.row(r), rowBytes});
    }
    // Success is whatever close reports.
    return png.close();
}

}  // namespace kolvar::inspect
