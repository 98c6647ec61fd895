// Areas on the video: windows, objects, the video itself.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/display_set.h"

namespace kolvar::inspect {

struct Rect {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    bool inside(const Rect& outer) const {
        return x >= outer.x && y >= outer.y && x + width <= outer.x + outer.width &&
               y + height <= outer.y + outer.height;
    }
    // Share at least one pixel.
    bool overlaps(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

inline Rect windowRect(const WindowDefinition& w) { return {w.x, w.y, w.width, w.height}; }

// "x,y wxh", as the report writes areas.
std::string rectText(const Rect& r);

}  // namespace kolvar::inspect
