/*
 * Makes PGS streams for tests in two ways. makeFilm generates synthetic text-line subtitles, gives
 * each a first-seen palette and per-pixel indices, run-length encodes it and writes its display
 * sets into an in-memory sink whose bytes become the film's stream. paletteIndices recomputes the
 * index each pixel should decode to. fields, segment and operator+ assemble raw big-endian
 * segments by hand for any stream a test needs.
 */
#include "support/pgs_film.h"

#include <algorithm>
#include <memory>

#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "support/first_seen_palette.h"
#include "support/memory_sink.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {

namespace {

constexpr std::int32_t kSubtitleSpacingMs = 2000;
constexpr std::int32_t kShownMs = 1500;
constexpr int kForcedEvery = 7;
constexpr std::int32_t kMarginPixels = 40;

}  // namespace

std::vector<std::uint8_t> paletteIndices(const RgbaImage& picture, const Palette& palette) {
    std::vector<std::uint8_t> indices;
    indices.reserve(picture.pixels.size() / 4);
    for (std::size_t p = 0; p < picture.pixels.size(); p += 4) {
        const std::uint8_t* pixel = picture.pixels.data() + p;
        // Starts at the entry count, so a colour missing from the palette gets an index one past
        // the last entry.
        int index = palette.count;
        for (int k = 0; k < palette.count; ++k) {
            const auto e = static_cast<std::size_t>(k);
            if (palette.red[e] == pixel[0] && palette.green[e] == pixel[1] && palette.blue[e] == pixel[2] &&
                palette.alpha[e] == pixel[3]) {
                index = k;
                break;
            }
        }
        // Fully transparent pixels take 255 whatever their colour bytes match.
        indices.push_back(static_cast<std::uint8_t>(pixel[3] == 0 ? 255 : index));
    }
    return indices;
}

Film makeFilm(int count, std::int32_t videoWidth, std::int32_t videoHeight) {
    Film film;
    MemorySink sink;
    // One bitmap is reused: encodeRle refills it each time round before writeDisplaySets reads it,
    // so the two calls must stay in that order.
    auto bitmap = std::make_unique<RleBitmap>();
    for (int k = 0; k < count; ++k) {
        FilmSubtitle s;
        // Widths vary from 400 up to 1599 but never exceed the video width less both margins. For
        // k = 3 the width is 400 + 291 = 691; for 1920 wide the cap is 1840.
        const std::int32_t width = std::min(400 + (k * 97) % 1200, videoWidth - 2 * kMarginPixels);
        // Heights cycle through 48, 64 and 80. The seed k + 1 makes each line different yet the
        // same on every run.
        s.picture = makeTextLine(width, 48 + (k % 3) * 16, TextStyle::Plain, static_cast<std::uint32_t>(k + 1));
        s.palette = firstSeenPalette(s.picture);
        s.indices = paletteIndices(s.picture, s.palette);
        // Subtitle 0 shows from 1000 to 2500 ms and subtitle 1 from 3000 ms, leaving a 500 ms gap
        // between them.
        s.startMs = 1000 + k * kSubtitleSpacingMs;
        s.endMs = s.startMs + kShownMs;
        // Centred horizontally, with the bottom edge 40 pixels above the video's bottom.
        s.x = (videoWidth - s.picture.width) / 2;
        s.y = videoHeight - s.picture.height - kMarginPixels;
        // Subtitles 0, 7, 14 and so on are forced.
        s.forced = k % kForcedEvery == 0;
        encodeRle(s.picture, s.palette, *bitmap);
        Composition composition;
        composition.startMs = s.startMs;
        composition.endMs = s.endMs;
        composition.videoWidth = videoWidth;
        composition.videoHeight = videoHeight;
        composition.x = s.x;
        composition.y = s.y;
        composition.forced = s.forced;
        composition.pictureWidth = s.picture.width;
        composition.pictureHeight = s.picture.height;
        writeDisplaySets(sink, composition, s.palette, *bitmap);
        film.subtitles.push_back(std::move(s));
    }
    film.stream = sink.bytes();
    return film;
}

Bytes fields(std::initializer_list<std::pair<std::uint32_t, int>> values) {
    Bytes out;
    // Each value is written from its top byte down: {0x1234, 2} gives 12 34, and a width of 1
    // keeps only the low byte.
    for (const auto& [value, width] : values)
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

Bytes segment(std::uint8_t type, std::uint32_t pts, std::uint32_t dts, const Bytes& payload) {
    // A segment header is the two magic bytes, 4-byte PTS and DTS, a 1-byte type and a 2-byte
    // payload size, followed by the payload.
    Bytes out =
        fields({{'P', 1}, {'G', 1}, {pts, 4}, {dts, 4}, {type, 1}, {static_cast<std::uint32_t>(payload.size()), 2}});
    return out + payload;
}

// left is taken by value, so the append changes only the caller's copy.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

}  // namespace kolvar::test
