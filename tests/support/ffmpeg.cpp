#include "support/ffmpeg.h"

#include "support/process.h"

namespace kolvar::test {

bool haveFfmpeg() {
    return runProcess({"/bin/sh", "-c", "command -v ffmpeg && command -v ffprobe"}).exitCode == 0;
}

std::vector<std::uint8_t> decodeCanvas(const TempDir& dir, const std::string& sup, int width, int height,
                                       std::int64_t ticks) {
    const std::string raw = dir.file("canvas.raw");
    const ProcessResult run = runProcess({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "sup", "-canvas_size",
                                          std::to_string(width) + "x" + std::to_string(height), "-copyts", "-i", sup,
                                          "-filter_complex",
                                          "[0:s]select='eq(pts," + std::to_string(ticks) + ")'[v]", "-map", "[v]",
                                          "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", raw});
    if (run.exitCode != 0) return {};
    const std::string bytes = readFile(raw);
    const std::size_t frame = static_cast<std::size_t>(width) * height * 4;
    if (bytes.size() < frame) return {};
    // Of several frames at that time, the last one shows the composition.
    const auto* last = reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - frame;
    return {last, last + frame};
}

}  // namespace kolvar::test
