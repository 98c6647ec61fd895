// The stream as a real decoder reads it: FFmpeg's PGS decoder must find
// every subtitle at its time, place and size, with our palette's colours and
// the source's alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "image/palette_builder.h"
#include "image/picture_fit.h"
#include "image/picture_pair.h"
#include "pgs/display_set_writer.h"
#include "platform/console.h"
#include "support/ffmpeg.h"
#include "support/lcg.h"
#include "support/png_writer.h"
#include "support/process.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

using namespace kolvar::test;

struct Placed {
    std::string file;
    RgbaImage picture;  // what the PNG holds, as RGBA
    int x, y;
    int startMs, endMs;
    bool forced;
};

std::int64_t ticksOf(int ms, TickClock clock = TickClock::Stretched) {
    return clock == TickClock::Exact ? std::int64_t{ms} * 90 : static_cast<std::int64_t>(ms * 90.09);
}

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

// The canvas must show the picture exactly as the palette entries carry
// it. Limited-range entries, which is how the decoder reads them, also keep
// every colour within kLimitedRangeLevels of the picture's.
constexpr int kLimitedRangeLevels = 2;

void expectCanvasShows(const std::vector<std::uint8_t>& canvas, int width, int height, const Placed& s,
                       bool bt709, PaletteColours colours = PaletteColours::FullRange601) {
    ASSERT_EQ(canvas.size(), static_cast<std::size_t>(width) * height * 4) << s.file;
    int wrongAlpha = 0, wrongColour = 0, strayPixels = 0, farColour = 0;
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
            const YCrCb entry = toYCrCb(source[0], source[1], source[2], colours);
            const FfmpegRgb expected = ffmpegPaletteColour(entry.y, entry.cr, entry.cb, bt709);
            if (shown[2] != expected.r || shown[1] != expected.g || shown[0] != expected.b) ++wrongColour;
            const auto off = [](int a, int b) { return a > b ? a - b : b - a; };
            if (std::max({off(shown[2], source[0]), off(shown[1], source[1]), off(shown[0], source[2])}) >
                kLimitedRangeLevels)
                ++farColour;
        }
    }
    if (colours != PaletteColours::FullRange601) {
        EXPECT_EQ(farColour, 0) << s.file;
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

std::string scriptFor(const std::string& resolution, const std::vector<Placed>& subtitles,
                      const std::string& options = "") {
    std::string script = "<kolvar resolution=\"" + resolution + "\"" + options + ">\n";
    char line[512];
    for (const Placed& s : subtitles) {
        std::snprintf(line, sizeof line,
                      "<subtitle starttime=\"%d:%02d:%02d.%03d\" endtime=\"%d:%02d:%02d.%03d\" offset=\"%d,%d\"%s "
                      "image=\"%s\" />\n",
                      s.startMs / 3600000, s.startMs / 60000 % 60, s.startMs / 1000 % 60, s.startMs % 1000,
                      s.endMs / 3600000, s.endMs / 60000 % 60, s.endMs / 1000 % 60, s.endMs % 1000, s.x, s.y,
                      s.forced ? " view=\"forced\"" : "", s.file.c_str());
        script += line;
    }
    return script + "</kolvar>\n";
}

std::string convert(const TempDir& dir, const std::string& script, const char* layout = nullptr) {
    const std::string path = dir.write("film.xml", script);
    std::vector<const char*> argv = {"kolvar", path.c_str()};
    if (layout != nullptr) argv.insert(argv.end(), {"--layout", layout});
    RecordingConsole console;
    EXPECT_EQ(runKolvar(static_cast<int>(argv.size()), argv.data(), console), 0) << console.outText();
    return dir.file("film.sup");
}

void expectFfmpegReads(const TempDir& dir, const std::string& sup, int width, int height,
                       const std::vector<Placed>& subtitles, TickClock clock = TickClock::Stretched,
                       PaletteColours colours = PaletteColours::FullRange601) {
    const auto events = probeEvents(sup);
    ASSERT_EQ(events.size(), subtitles.size() * 2);
    for (std::size_t k = 0; k < subtitles.size(); ++k) {
        const Placed& s = subtitles[k];
        // Microseconds from 90 kHz ticks, rounded to nearest as FFmpeg rescales.
        const auto micros = [](std::int64_t ticks) { return (ticks * 100 + 4) / 9; };
        EXPECT_EQ(events[2 * k].first, micros(ticksOf(s.startMs, clock))) << s.file;
        EXPECT_EQ(events[2 * k].second, 1) << s.file;
        EXPECT_EQ(events[2 * k + 1].first, micros(ticksOf(s.endMs, clock))) << s.file;
        EXPECT_EQ(events[2 * k + 1].second, 0) << s.file;
        expectCanvasShows(decodeCanvas(dir, sup, width, height, ticksOf(s.startMs, clock)), width, height, s,
                          height > 576, colours);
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

// Noise over 200 colours with transparent gaps: about 2.5 bytes of code a
// pixel, so it takes several object segments.
RgbaImage noisePicture(int width, int height) {
    Lcg random(17);
    RgbaImage picture = makeBlankImage(width, height);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        const std::uint32_t colour = random.below(200);
        if (random.below(10) == 0) continue;  // left transparent
        picture.pixels[i] = static_cast<std::uint8_t>(colour * 37);
        picture.pixels[i + 1] = static_cast<std::uint8_t>(colour * 11 + 40);
        picture.pixels[i + 2] = static_cast<std::uint8_t>(255 - colour);
        picture.pixels[i + 3] = static_cast<std::uint8_t>(colour < 100 ? 255 : 100 + colour / 2);
    }
    return picture;
}

TEST(FfmpegRoundTrip, ModernOptionsGiveExactTimesTrueColoursAndLargePictures) {
    ASSERT_TRUE(haveFfmpeg()) << "the round trip needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    TempDir dir;
    const RgbaImage gradient = makeGradientAboveTransparency();
    // What the stream must show of the gradient: the picture as reduced.
    RgbaImage reduced = gradient;
    Palette palette;
    ASSERT_EQ(buildPalette(reduced, palette, ReductionRule::Always).status, PaletteStatus::Built);

    std::vector<Placed> subtitles;
    // Times where 90.09 and 90 ticks a millisecond part by up to 3.6 s.
    subtitles.push_back({"line.png", makeTextLine(600, 60, TextStyle::Plain), 660, 950, 1001, 2503, false});
    subtitles.push_back({"chart.png", opaqueColourChart(), 800, 500, 600123, 601999, true});
    subtitles.push_back({"noise.png", noisePicture(1600, 100), 160, 900, 1800007, 1802000, false});
    subtitles.push_back({"gradient.png", gradient, 10, 10, 3599999, 3601234, false});
    for (const Placed& s : subtitles) ASSERT_TRUE(writePng(dir.file(s.file), s.picture));
    subtitles.back().picture = reduced;

    const std::string sup = convert(
        dir, scriptFor("1920,1080", subtitles, " timing=\"exact\" colours=\"auto\" objects=\"split\" reduce=\"always\""));
    // The noise really was split.
    const std::string stream = readFile(sup);
    int objectSegments = 0;
    for (std::size_t at = 0; at + 13 <= stream.size();
         at += 13 + (static_cast<std::uint8_t>(stream[at + 11]) << 8 | static_cast<std::uint8_t>(stream[at + 12])))
        objectSegments += stream[at + 10] == 0x15;
    EXPECT_GT(objectSegments, 5);
    expectFfmpegReads(dir, sup, 1920, 1080, subtitles, TickClock::Exact, PaletteColours::Limited709);
}

// A BDN event as FFmpeg must find it: on its frames' ticks, its pictures
// (two drawn together over their bounding box) in place.
struct BdnEvent {
    const char* in;
    const char* out;
    std::int64_t startTicks;
    std::int64_t endTicks;
    std::vector<Placed> pictures;
};

std::string bdnFor(const char* format, const std::vector<BdnEvent>& events) {
    std::string xml = std::string("<?xml version=\"1.0\"?>\n<BDN><Description><Format ") + format +
                      "/></Description><Events>\n";
    for (const BdnEvent& e : events) {
        xml += std::string("<Event InTC=\"") + e.in + "\" OutTC=\"" + e.out + "\" Forced=\"False\">";
        for (const Placed& p : e.pictures)
            xml += "<Graphic X=\"" + std::to_string(p.x) + "\" Y=\"" + std::to_string(p.y) + "\">" + p.file +
                   "</Graphic>";
        xml += "</Event>\n";
    }
    return xml + "</Events></BDN>\n";
}

// Times come back in microseconds, 11.1 to a tick: a tick off shows.
void expectFfmpegReadsEvents(const TempDir& dir, const std::string& sup, const std::vector<BdnEvent>& events) {
    const auto probed = probeEvents(sup);
    ASSERT_EQ(probed.size(), events.size() * 2);
    const auto micros = [](std::int64_t ticks) { return (ticks * 100 + 4) / 9; };
    for (std::size_t k = 0; k < events.size(); ++k) {
        const BdnEvent& e = events[k];
        SCOPED_TRACE(e.in);
        EXPECT_EQ(probed[2 * k].first, micros(e.startTicks));
        EXPECT_EQ(probed[2 * k].second, static_cast<int>(e.pictures.size()));
        EXPECT_EQ(probed[2 * k + 1].first, micros(e.endTicks));
        Placed shown = e.pictures[0];
        if (e.pictures.size() == 2) {
            const PlacedImage both =
                drawOver({e.pictures[0].picture, e.pictures[0].x, e.pictures[0].y},
                         {e.pictures[1].picture, e.pictures[1].x, e.pictures[1].y});
            shown = {"both", both.image, both.x, both.y, 0, 0, false};
        }
        expectCanvasShows(decodeCanvas(dir, sup, 1920, 1080, e.startTicks), 1920, 1080, shown, true,
                          PaletteColours::Limited709);
    }
}

TEST(FfmpegRoundTrip, BdnEventsStartOnTheirFramesTicks) {
    ASSERT_TRUE(haveFfmpeg()) << "the round trip needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    TempDir dir;
    const Placed line{"line one.png", makeTextLine(600, 60, TextStyle::Plain, 1), 660, 950, 0, 0, false};
    const Placed top{"top.png", makeTextLine(400, 50, TextStyle::Plain, 2), 760, 60, 0, 0, false};
    ASSERT_TRUE(writePng(dir.file(line.file), line.picture));
    ASSERT_TRUE(writePng(dir.file(top.file), top.picture));

    // The compliant layout is a BDN file's default.
    for (const char* layout : {"classic", "compliant"}) {
        SCOPED_TRACE(layout);
        // At 23.976 a frame is 3753.75 ticks: frame n starts at n x 90090 / 24, rounded down.
        const std::vector<BdnEvent> film = {
            {"00:00:01:01", "00:00:02:12", 93843, 225225, {line}},
            {"00:10:00:05", "00:10:01:00", 54072768, 54144090, {top, line}},
            {"00:59:59:20", "00:59:59:23", 324308985, 324320246, {line}},
        };
        convert(dir, bdnFor("VideoFormat=\"1080p\" FrameRate=\"23.976\"", film), layout);
        expectFfmpegReadsEvents(dir, dir.file("film.sup"), film);

        // Drop-frame labels at 29.97: a frame is 3003 ticks.
        const std::vector<BdnEvent> ntsc = {
            {"00:00:59;29", "00:01:00;02", 1799 * 3003, 1800 * 3003, {line}},
            {"00:09:59;29", "00:10:00;00", 17981 * 3003, 17982 * 3003, {top}},
        };
        convert(dir, bdnFor("VideoFormat=\"1080i\" FrameRate=\"29.97\" DropFrame=\"True\"", ntsc), layout);
        expectFfmpegReadsEvents(dir, dir.file("film.sup"), ntsc);
    }
}

// The compliant layout as FFmpeg shows it: every subtitle from its exact
// start tick, its visible pixels where the source had them (a full frame
// cut to its line, a tiny picture padded), also back to back and a frame
// apart, where subtitles share an epoch; each gone at its end tick, or
// replaced there by the next.
TEST(FfmpegRoundTrip, CompliantStreamsShowEverySubtitleAtItsTickAndPlace) {
    ASSERT_TRUE(haveFfmpeg()) << "the round trip needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    TempDir dir;
    RgbaImage dot = makeBlankImage(3, 2);
    std::fill(dot.pixels.begin(), dot.pixels.end(), std::uint8_t{200});
    std::vector<Placed> subtitles;
    subtitles.push_back({"frame.png", makeFullFrame(1920, 1080, 700, 70, TextStyle::Outlined, 2), 0, 0, 1000, 2000,
                         false});
    subtitles.push_back({"line.png", makeTextLine(600, 60, TextStyle::Plain), 660, 950, 2000, 3000, false});
    subtitles.push_back({"chart.png", opaqueColourChart(), 800, 500, 3040, 4000, true});
    subtitles.push_back({"dot.png", dot, 1917, 1078, 6000, 6500, false});
    subtitles.push_back({"small.png", makeTextLine(300, 40, TextStyle::Plain, 7), 1500, 30, 6540, 9250, false});
    for (const Placed& s : subtitles) ASSERT_TRUE(writePng(dir.file(s.file), s.picture));
    const std::string sup = convert(dir, scriptFor("1920,1080", subtitles, " timing=\"exact\" reduce=\"always\""),
                                    "compliant");

    // What the stream shows of the full frame: its line, cut before its
    // colours were reduced.
    std::optional<PlacedImage> frameLine = cropToVisible({subtitles[0].picture, 0, 0});
    ASSERT_TRUE(frameLine);
    Palette palette;
    ASSERT_EQ(buildPalette(frameLine->image, palette, ReductionRule::Always).status, PaletteStatus::Built);
    subtitles[0] = {"frame.png", frameLine->image, frameLine->x, frameLine->y, 1000, 2000, false};
    // The chart's 256 colours: the nearest two made one, so that entry 255
    // stays transparent.
    ASSERT_EQ(buildPalette(subtitles[2].picture, palette, ReductionRule::Always).status, PaletteStatus::Built);
    ASSERT_EQ(palette.count, 256);
    const std::array<RgbaImage*, 1> chart{&subtitles[2].picture};
    mergeNearestColours(palette, chart);
    const auto events = probeEvents(sup);
    const auto micros = [](std::int64_t ticks) { return (ticks * 100 + 4) / 9; };
    const auto rectsAt = [&](std::int64_t ticks) {
        for (const auto& [pts, rects] : events)
            if (pts == micros(ticks)) return rects;
        return -1;
    };
    for (std::size_t k = 0; k < subtitles.size(); ++k) {
        const Placed& s = subtitles[k];
        SCOPED_TRACE(s.file);
        const std::int64_t start = ticksOf(s.startMs, TickClock::Exact);
        EXPECT_EQ(rectsAt(start), 1);
        const bool replaced = k + 1 < subtitles.size() && subtitles[k + 1].startMs == s.endMs;
        if (!replaced) {
            EXPECT_EQ(rectsAt(ticksOf(s.endMs, TickClock::Exact)), 0);
        }
        expectCanvasShows(decodeCanvas(dir, sup, 1920, 1080, start), 1920, 1080, s, true,
                          PaletteColours::Limited709);
    }
    // Each shown subtitle and each end that is not the next one's start,
    // nothing more.
    EXPECT_EQ(events.size(), 9u);
}

}  // namespace
}  // namespace kolvar
