// The stream as a real decoder reads it: FFmpeg's PGS decoder must find
// every subtitle at its time, place and size, with our palette's colours and
// the source's alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "pgs/display_set_writer.h"
#include "platform/console.h"
#include "support/png_writer.h"
#include "support/process.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

using namespace kolvar::test;

bool haveFfmpeg() {
    return runProcess({"/bin/sh", "-c", "command -v ffmpeg && command -v ffprobe"}).exitCode == 0;
}

// FFmpeg reads PGS palettes as limited-range YCbCr: BT.709 for videos of
// more than 576 lines, BT.601 otherwise, in 10-bit fixed point.
struct Rgb {
    int r, g, b;
};

int fix(double x) { return static_cast<int>(x * 1024 + 0.5); }
int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

Rgb ffmpegPaletteColour(int y, int cr, int cb, bool bt709) {
    const int half = 1 << 9;
    cb -= 128;
    cr -= 128;
    int rAdd, gAdd, bAdd;
    if (bt709) {
        rAdd = fix(1.5747 * 255.0 / 224.0) * cr + half;
        gAdd = -fix(0.1873 * 255.0 / 224.0) * cb - fix(0.4682 * 255.0 / 224.0) * cr + half;
        bAdd = fix(1.8556 * 255.0 / 224.0) * cb + half;
    } else {
        rAdd = fix(1.40200 * 255.0 / 224.0) * cr + half;
        gAdd = -fix(0.34414 * 255.0 / 224.0) * cb - fix(0.71414 * 255.0 / 224.0) * cr + half;
        bAdd = fix(1.77200 * 255.0 / 224.0) * cb + half;
    }
    const int luma = (y - 16) * fix(255.0 / 219.0);
    return {clampByte((luma + rAdd) >> 10), clampByte((luma + gAdd) >> 10), clampByte((luma + bAdd) >> 10)};
}

struct Placed {
    std::string file;
    RgbaImage picture;  // what the PNG holds, as RGBA
    int x, y;
    int startMs, endMs;
    bool forced;
};

std::int64_t ticksOf(int ms) { return static_cast<std::int64_t>(ms * 90.09); }

// The value of key in a line of "key=value|key=value" pairs, or -1.
long long fieldOf(const std::string& line, const std::string& key) {
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');)
        if (field.rfind(key + "=", 0) == 0) return std::stoll(field.substr(key.size() + 1));
    return -1;
}

// The subtitle events FFmpeg finds: (pts in microseconds, rectangle count).
std::vector<std::pair<std::int64_t, int>> probeEvents(const std::string& sup) {
    const ProcessResult probe =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-f", "sup", "-show_frames", "-of", "compact=p=0", sup});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    std::vector<std::pair<std::int64_t, int>> events;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);)
        events.emplace_back(fieldOf(line, "pts"), static_cast<int>(fieldOf(line, "num_rects")));
    return events;
}

// The whole video canvas that FFmpeg shows at the given tick, as B, G, R, A.
std::vector<std::uint8_t> decodeCanvas(const TempDir& dir, const std::string& sup, int width, int height,
                                       std::int64_t ticks) {
    const std::string raw = dir.file("canvas.raw");
    const ProcessResult run = runProcess({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "sup", "-canvas_size",
                                          std::to_string(width) + "x" + std::to_string(height), "-copyts", "-i", sup,
                                          "-filter_complex",
                                          "[0:s]select='eq(pts," + std::to_string(ticks) + ")'[v]", "-map", "[v]",
                                          "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", raw});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = readFile(raw);
    const std::size_t frame = static_cast<std::size_t>(width) * height * 4;
    if (bytes.size() < frame) return {};
    // Of several frames at that time, the last one shows the composition.
    const auto* last = reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - frame;
    return {last, last + frame};
}

void expectCanvasShows(const std::vector<std::uint8_t>& canvas, int width, int height, const Placed& s,
                       bool bt709) {
    ASSERT_EQ(canvas.size(), static_cast<std::size_t>(width) * height * 4) << s.file;
    int wrongAlpha = 0, wrongColour = 0, strayPixels = 0;
    for (int cy = 0; cy < height; ++cy) {
        for (int cx = 0; cx < width; ++cx) {
            const std::uint8_t* shown = &canvas[(static_cast<std::size_t>(cy) * width + cx) * 4];
            const int px = cx - s.x, py = cy - s.y;
            if (px < 0 || py < 0 || px >= s.picture.width || py >= s.picture.height) {
                strayPixels += shown[3] != 0;
                continue;
            }
            const std::uint8_t* source = s.picture.row(py) + static_cast<std::size_t>(px) * 4;
            if (shown[3] != source[3]) ++wrongAlpha;
            if (source[3] == 0) continue;
            const YCrCb entry = toYCrCb(source[0], source[1], source[2]);
            const Rgb expected = ffmpegPaletteColour(entry.y, entry.cr, entry.cb, bt709);
            if (shown[2] != expected.r || shown[1] != expected.g || shown[0] != expected.b) ++wrongColour;
        }
    }
    EXPECT_EQ(wrongAlpha, 0) << s.file;
    EXPECT_EQ(wrongColour, 0) << s.file;
    EXPECT_EQ(strayPixels, 0) << s.file;
}

RgbaImage opaqueColourChart() {
    // 256 distinct opaque colours and no transparency: every palette index,
    // 255 included, is a visible colour.
    RgbaImage chart = makeBlankImage(32, 8);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* p = chart.pixels.data() + static_cast<std::size_t>(i) * 4;
        p[0] = static_cast<std::uint8_t>(i);
        p[1] = static_cast<std::uint8_t>(255 - i);
        p[2] = static_cast<std::uint8_t>(i * 7);
        p[3] = 255;
    }
    return chart;
}

// A paletted PNG with tRNS: 4 entries, one of them fully transparent.
RgbaImage writePalettedPng(const std::string& path) {
    RawPng png;
    png.width = 40;
    png.height = 12;
    png.colourType = PngColourType::Indexed;
    png.palette = {{{0, 0, 0}}, {{250, 250, 250}}, {{30, 60, 200}}, {{255, 200, 0}}};
    png.transparency = PngTransparency{{0, 255, 255, 128}};
    RgbaImage expected = makeBlankImage(40, 12);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t index = static_cast<std::uint8_t>((x / 5 + y / 3) % 4);
            png.bytes.push_back(index);
            std::uint8_t* p = expected.row(static_cast<std::int32_t>(y)) + x * 4;
            p[0] = png.palette[index][0];
            p[1] = png.palette[index][1];
            p[2] = png.palette[index][2];
            p[3] = png.transparency->paletteAlpha[index];
        }
    }
    writePngRaw(path, png);
    return expected;
}

std::string scriptFor(const std::string& resolution, const std::vector<Placed>& subtitles) {
    std::string script = "<kolvar resolution=\"" + resolution + "\">\n";
    char line[512];
    for (const Placed& s : subtitles) {
        std::snprintf(line, sizeof line,
                      "<subtitle starttime=\"00:00:%02d.%03d\" endtime=\"00:00:%02d.%03d\" offset=\"%d,%d\"%s "
                      "image=\"%s\" />\n",
                      s.startMs / 1000, s.startMs % 1000, s.endMs / 1000, s.endMs % 1000, s.x, s.y,
                      s.forced ? " view=\"forced\"" : "", s.file.c_str());
        script += line;
    }
    return script + "</kolvar>\n";
}

std::string convert(const TempDir& dir, const std::string& script) {
    const std::string path = dir.write("film.xml", script);
    const char* argv[] = {"kolvar", path.c_str()};
    RecordingConsole console;
    EXPECT_EQ(runKolvar(2, argv, console), 0) << console.outText();
    return dir.file("film.sup");
}

void expectFfmpegReads(const TempDir& dir, const std::string& sup, int width, int height,
                       const std::vector<Placed>& subtitles) {
    const auto events = probeEvents(sup);
    ASSERT_EQ(events.size(), subtitles.size() * 2);
    for (std::size_t k = 0; k < subtitles.size(); ++k) {
        const Placed& s = subtitles[k];
        // Microseconds from 90 kHz ticks, rounded to nearest as FFmpeg rescales.
        const auto micros = [](std::int64_t ticks) { return (ticks * 100 + 4) / 9; };
        EXPECT_EQ(events[2 * k].first, micros(ticksOf(s.startMs))) << s.file;
        EXPECT_EQ(events[2 * k].second, 1) << s.file;
        EXPECT_EQ(events[2 * k + 1].first, micros(ticksOf(s.endMs))) << s.file;
        EXPECT_EQ(events[2 * k + 1].second, 0) << s.file;
        expectCanvasShows(decodeCanvas(dir, sup, width, height, ticksOf(s.startMs)), width, height, s, height > 576);
    }
}

TEST(FfmpegRoundTrip, DecoderShowsEverySubtitleAsWritten) {
    ASSERT_TRUE(haveFfmpeg()) << "the round trip needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    TempDir dir;
    std::vector<Placed> subtitles;
    subtitles.push_back({"line.png", makeTextLine(600, 60, TextStyle::Plain), 660, 950, 1000, 2500, false});
    subtitles.push_back({"paletted.png", writePalettedPng(dir.file("paletted.png")), 100, 100, 3000, 4000, true});
    subtitles.push_back({"empty.png", makeBlankImage(50, 20), 10, 10, 5000, 5500, false});
    subtitles.push_back({"chart.png", opaqueColourChart(), 800, 500, 6000, 7000, false});
    // After a palette of 256 entries, transparent pixels must stay transparent.
    subtitles.push_back({"small.png", makeTextLine(300, 40, TextStyle::Plain, 7), 1500, 30, 8000, 9250, true});
    for (const Placed& s : subtitles) {
        if (s.file != "paletted.png") {
            ASSERT_TRUE(writePng(dir.file(s.file), s.picture));
        }
    }

    const std::string sup = convert(dir, scriptFor("1920,1080", subtitles));
    expectFfmpegReads(dir, sup, 1920, 1080, subtitles);
}

TEST(FfmpegRoundTrip, StandardDefinitionPalettesUseBt601) {
    ASSERT_TRUE(haveFfmpeg()) << "the round trip needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    TempDir dir;
    std::vector<Placed> subtitles;
    subtitles.push_back({"chart.png", opaqueColourChart(), 40, 400, 1000, 2000, false});
    subtitles.push_back({"line.png", makeTextLine(500, 50, TextStyle::Plain, 3), 100, 500, 2500, 3000, false});
    for (const Placed& s : subtitles) ASSERT_TRUE(writePng(dir.file(s.file), s.picture));
    const std::string sup = convert(dir, scriptFor("720,576", subtitles));
    expectFfmpegReads(dir, sup, 720, 576, subtitles);
}

}  // namespace
}  // namespace kolvar
