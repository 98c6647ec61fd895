// Reading back what the stream writer produced: the object data's
// run-length code and the eight segments of one subtitle, each checked for
// the shape the stream must have. The harnesses compare what these give
// with what went in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kolvar::fuzzing {

// One palette index per pixel, rows top to bottom; nothing unless the codes
// describe exactly `height` rows of `width` pixels, each closed by 00 00,
// and nothing follows the last row.
std::optional<std::vector<std::uint8_t>> decodeRle(std::span<const std::uint8_t> data, int width, int height);

// One subtitle as its two display sets state it. Times are the 32-bit
// values the stream carries.
struct SubtitleSegments {
    std::uint32_t startTicks = 0;
    std::uint32_t endTicks = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    int x = 0;
    int y = 0;
    bool forced = false;
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 5>> paletteEntries;  // index, Y, Cr, Cb, alpha
    std::vector<std::uint8_t> objectData;  // the code of every object segment, joined
};

// Reads the segments of one subtitle from the front of `stream` and moves
// past them. Nothing when they are not the start set (PCS, WDS, PDS, one or
// more ODS, END) and the clear set (PCS, WDS, END) with consistent sizes,
// fixed fields, times and object data; an object in several segments is
// flagged first and last and fills every segment but its last; the object
// data must decode to the window's size.
std::optional<SubtitleSegments> readSubtitleSegments(std::span<const std::uint8_t>& stream);

}  // namespace kolvar::fuzzing
