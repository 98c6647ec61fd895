// What a decoder holds within one epoch: windows, palettes and decoded
// objects, as later display sets of the epoch refer to them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "inspect/display_set.h"

namespace kolvar::inspect {

struct PaletteState {
    std::uint8_t version = 0;
    std::array<bool, 256> defined{};
    std::array<PaletteEntry, 256> entries{};
};

struct ObjectState {
    std::uint8_t version = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool decoded = false;               // its run-length data decoded cleanly
    std::vector<std::uint8_t> indices;  // width * height
    std::vector<std::uint8_t> data;     // its run-length data, to tell new content from a repeat
    std::array<bool, 256> used{};       // indices its pixels use
    std::int64_t readyTicks = 0;        // when the decoding model has it decoded
};

struct Epoch {
    std::map<std::uint8_t, WindowDefinition> windows;
    std::map<std::uint8_t, PaletteState> palettes;
    std::map<std::uint16_t, ObjectState> objects;
    std::int64_t decodedPixels = 0;  // of all objects defined in the epoch
};

}  // namespace kolvar::inspect
