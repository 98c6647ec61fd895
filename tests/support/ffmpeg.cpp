/*
 * Uses the installed ffmpeg as a reference decoder for PGS tests. haveFfmpeg asks the shell
 * whether both tools are on the path. decodeCanvas renders a .sup stream onto a canvas of the
 * video size and keeps the frame at one PTS. ffmpegPaletteColour repeats ffmpeg's integer
 * YCbCr-to-RGB arithmetic, so tests can predict exact pixel values.
 */
#include "support/ffmpeg.h"

#include "support/process.h"

namespace kolvar::test {

bool haveFfmpeg() {
    // command -v fails for a missing tool, and && makes the shell exit with 0 only when both are
    // found.
    return runProcess({"/bin/sh", "-c", "command -v ffmpeg && command -v ffprobe"}).exitCode == 0;
}

std::vector<std::uint8_t> decodeCanvas(const TempDir& dir, const std::string& sup, int width, int height,
                                       std::int64_t ticks) {
    const std::string raw = dir.file("canvas.raw");
    // -copyts keeps the stream's own timestamps, so the select filter can match the given 90 kHz
    // tick exactly; the frames come out as raw BGRA.
    const ProcessResult run = runProcess({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "sup", "-canvas_size",
                                          std::to_string(width) + "x" + std::to_string(height), "-copyts", "-i", sup,
                                          "-filter_complex",
                                          "[0:s]select='eq(pts," + std::to_string(ticks) + ")'[v]", "-map", "[v]",
                                          "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", raw});
    if (run.exitCode != 0) return {};
    const std::string bytes = readFile(raw);
    // The frame size is computed in size_t; 1920x1080 gives 8,294,400 bytes.
    const std::size_t frame = static_cast<std::size_t>(width) * height * 4;
    // Fewer bytes than one frame means no frame matched that tick.
    if (bytes.size() < frame) return {};
    // Of several frames at that time, the last one shows the composition.
    const auto* last = reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - frame;
    return {last, last + frame};
}

namespace {

// Converts to 10-bit fixed point rounded to nearest: fix(255.0 / 219.0) is 1192.33 + 0.5, which
// truncates to 1192.
int fix(double x) { return static_cast<int>(x * 1024 + 0.5); }
int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

FfmpegRgb ffmpegPaletteColour(int y, int cr, int cb, bool bt709) {
    // Half of 1024 is added so that the final shift right by 10 rounds instead of truncating.
    const int half = 1 << 9;
    cb -= 128;
    cr -= 128;
    int rAdd, gAdd, bAdd;
    // Each coefficient is scaled by 255/224 because limited-range chroma spans 224 steps around
    // 128.
    if (bt709) {
        rAdd = fix(1.5747 * 255.0 / 224.0) * cr + half;
        gAdd = -fix(0.1873 * 255.0 / 224.0) * cb - fix(0.4682 * 255.0 / 224.0) * cr + half;
        bAdd = fix(1.8556 * 255.0 / 224.0) * cb + half;
    } else {
        rAdd = fix(1.40200 * 255.0 / 224.0) * cr + half;
        gAdd = -fix(0.34414 * 255.0 / 224.0) * cb - fix(0.71414 * 255.0 / 224.0) * cr + half;
        bAdd = fix(1.77200 * 255.0 / 224.0) * cb + half;
    }
    // Luma spans 16 to 235 in limited range, so it is shifted by 16 and scaled by 255/219.
    const int luma = (y - 16) * fix(255.0 / 219.0);
    // With y 235 and neutral chroma: 219 × 1192 + 512 is 261,560, and 261,560 >> 10 is 255.
    // Results outside 0 to 255 are clamped.
    return {clampByte((luma + rAdd) >> 10), clampByte((luma + gAdd) >> 10), clampByte((luma + bAdd) >> 10)};
}

}  // namespace kolvar::test
