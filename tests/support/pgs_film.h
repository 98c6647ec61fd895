// PGS streams for tests and benchmarks: a generated film written by
// kolvar's own encoder and writer, and single segments built by hand so
// that any stream, broken ones included, can be made.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "image/image.h"

namespace kolvar::test {

using Bytes = std::vector<std::uint8_t>;

struct FilmSubtitle {
    RgbaImage picture;
    Palette palette;
    std::vector<std::uint8_t> indices;  // the palette index of every pixel, as encoded
    std::int32_t startMs = 0;
    std::int32_t endMs = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool forced = false;
};

struct Film {
    std::vector<FilmSubtitle> subtitles;
    Bytes stream;
};

// count subtitles of plain text lines of varying widths, centred near the
// bottom of the video, two seconds apart, every seventh forced, written as
// kolvar writes them. The same arguments always give the same film.
Film makeFilm(int count, std::int32_t videoWidth = 1920, std::int32_t videoHeight = 1080);

// The index every pixel of the picture is encoded with: its first exact
// entry in the palette, the entry count when none matches, 255 when
// transparent.
std::vector<std::uint8_t> paletteIndices(const RgbaImage& picture, const Palette& palette);

// One segment: "PG", PTS, DTS, type, payload size and the payload.
Bytes segment(std::uint8_t type, std::uint32_t pts, std::uint32_t dts, const Bytes& payload);
// Big-endian fields, each value with the byte width given.
Bytes fields(std::initializer_list<std::pair<std::uint32_t, int>> values);
Bytes operator+(Bytes left, const Bytes& right);

}  // namespace kolvar::test
