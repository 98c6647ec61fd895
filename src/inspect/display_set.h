// A display set as read from a stream: its composition and whatever
// windows, palettes and object fragments it defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kolvar::inspect {

struct CompositionObject {
    std::uint16_t objectId = 0;
    std::uint8_t windowId = 0;
    bool forced = false;
    bool cropped = false;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t cropX = 0;
    std::uint16_t cropY = 0;
    std::uint16_t cropWidth = 0;
    std::uint16_t cropHeight = 0;
};

struct Composition {
    std::uint16_t videoWidth = 0;
    std::uint16_t videoHeight = 0;
    std::uint8_t frameRate = 0;
    std::uint16_t number = 0;
    std::uint8_t state = 0;
    bool paletteUpdateOnly = false;
    std::uint8_t paletteId = 0;
    std::vector<CompositionObject> objects;
};

struct WindowDefinition {
    std::uint8_t id = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

struct PaletteEntry {
    std::uint8_t id = 0;
    std::uint8_t y = 0;
    std::uint8_t cr = 0;
    std::uint8_t cb = 0;
    std::uint8_t alpha = 0;
};

struct PaletteDefinition {
    std::uint8_t id = 0;
    std::uint8_t version = 0;
    std::vector<PaletteEntry> entries;
};

struct ObjectFragment {
    std::size_t offset = 0;  // of its segment in the stream
    std::uint32_t pts = 0;
    std::uint32_t dts = 0;
    std::uint16_t id = 0;
    std::uint8_t version = 0;
    bool first = false;
    bool last = false;
    // In first fragments only: the data length field (it counts the 4
    // bytes of width and height) and the object's size.
    std::uint32_t dataLength = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::span<const std::uint8_t> data;  // run-length bytes
};

// Where a segment of the set lies and its times, for the timing rules.
struct SegmentTiming {
    std::uint8_t type = 0;
    std::size_t offset = 0;
    std::size_t bytes = 0;  // header and payload
    std::uint32_t pts = 0;
    std::uint32_t dts = 0;
};

struct DisplaySet {
    std::size_t number = 0;  // from 1, in stream order
    std::size_t offset = 0;  // of its composition segment
    std::size_t byteCount = 0;
    std::uint32_t pts = 0;  // of its composition segment
    std::uint32_t dts = 0;
    Composition composition;
    bool hasWindowSegment = false;
    std::vector<WindowDefinition> windows;
    std::vector<PaletteDefinition> palettes;
    std::vector<ObjectFragment> fragments;
    std::vector<SegmentTiming> segments;  // every segment, the composition first
    bool ended = false;  // closed by an end segment
};

}  // namespace kolvar::inspect
