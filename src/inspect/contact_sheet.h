// One overview picture of a whole stream: every shown subtitle, in time
// order, in a grid of cells, each labelled with its number and time, so a
// film can be checked by eye at a glance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace kolvar::inspect {

class ContactSheet {
public:
    // Adds the picture shown at pts: it is shrunk at once to fit a cell,
    // over a checkerboard that makes transparency visible.
    void add(std::uint32_t pts, bool forced, const RgbaImage& picture);
    // Writes the sheet with the cells in time order, each labelled with its
    // number in that order; false when it cannot be written or holds
    // nothing.
    bool write(const std::string& path);

    std::size_t size() const { return cells_.size(); }

private:
    struct Cell {
        std::uint32_t pts = 0;
        bool forced = false;
        std::string label;  // made when the cells are in time order
        RgbaImage thumbnail;
    };
    void labelInTimeOrder();
    std::vector<std::int32_t> bandHeights(std::size_t columns) const;
    void drawBand(RgbaImage& band, std::size_t firstCell, std::size_t columns) const;

    std::vector<Cell> cells_;
};

// The picture shrunk by a whole factor, just enough to fit maxWidth x
// maxHeight, each pixel the average of its box composited over the
// checkerboard; opaque.
RgbaImage thumbnailOf(const RgbaImage& picture, std::int32_t maxWidth, std::int32_t maxHeight);

}  // namespace kolvar::inspect
