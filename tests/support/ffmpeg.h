// FFmpeg as a reference decoder of PGS streams, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kolvar::test {

// True when ffmpeg and ffprobe can be run.
bool haveFfmpeg();

// The whole video canvas that FFmpeg shows at the given tick, as B, G, R,
// A; empty when FFmpeg fails or shows nothing then.
std::vector<std::uint8_t> decodeCanvas(const TempDir& dir, const std::string& sup, int width, int height,
                                       std::int64_t ticks);

// The colour FFmpeg shows for a palette entry: it reads PGS palettes as
// limited-range YCbCr, BT.709 for videos of more than 576 lines, BT.601
// otherwise, in 10-bit fixed point.
struct FfmpegRgb {
    int r, g, b;
};
FfmpegRgb ffmpegPaletteColour(int y, int cr, int cb, bool bt709);

}  // namespace kolvar::test
