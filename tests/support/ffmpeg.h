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

}  // namespace kolvar::test
