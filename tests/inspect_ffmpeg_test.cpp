// kolvar-inspect's pictures against FFmpeg's own decoding of the same
// streams: with the limited-range conversion players apply, every pixel
// must match.
#include <gtest/gtest.h>

#include <string>

#include "inspect/inspect_run.h"
#include "platform/png_decoder.h"
#include "support/ffmpeg.h"
#include "support/pgs_film.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

// The product is computed in double and truncated, so 1000 ms gives 90090 ticks.
std::int64_t ticksOf(std::int32_t ms) { return static_cast<std::int64_t>(ms * 90.09); }

// Compares the picture placed at (left, top) with the canvas area it
// covers: alpha everywhere, colour where a pixel is not fully transparent.
void expectSameAsCanvas(const DecodedPng& png, const std::vector<std::uint8_t>& canvas, int canvasWidth, int left,
                        int top, const std::string& name) {
    // Stops before indexing into an empty canvas.
    ASSERT_FALSE(canvas.empty()) << name << ": FFmpeg decoded nothing";
    int wrongAlpha = 0, wrongColour = 0;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            // Both buffers hold 4 bytes a pixel, row by row; the canvas offset adds the placement
            // so each picture pixel is compared with the canvas pixel under it.
            const std::uint8_t* ours = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
            const std::uint8_t* theirs = &canvas[(static_cast<std::size_t>(top + static_cast<int>(y)) * canvasWidth +
                                                  left + static_cast<int>(x)) *
                                                 4];
            if (ours[3] != theirs[3]) ++wrongAlpha;
            // Colour is compared only where our pixel is not fully transparent, and the swapped
            // indices show the canvas holds B, G, R, A while the PNG holds R, G, B, A.
            if (ours[3] != 0 && (ours[0] != theirs[2] || ours[1] != theirs[1] || ours[2] != theirs[0])) ++wrongColour;
        }
    }
    // Mismatches are counted, not stopped at, so a failure reports how many pixels differ.
    EXPECT_EQ(wrongAlpha, 0) << name;
    EXPECT_EQ(wrongColour, 0) << name;
}

void expectPicturesMatchFfmpeg(const Film& film, int width, int height, const char* colours) {
    TempDir dir;
    const std::string sup = dir.write("film.sup", std::string(film.stream.begin(), film.stream.end()));
    RecordingConsole console;
    ASSERT_EQ(inspect::runInspect({sup, "--png", dir.file("png"), "--colours", colours}, console), 0)
        << console.outText();
    // The PNG names follow the subtitle order: k = 0 gives png/0001.png.
    for (std::size_t k = 0; k < film.subtitles.size(); ++k) {
        const FilmSubtitle& s = film.subtitles[k];
        const std::string name = dir.file("png/000" + std::to_string(k + 1) + ".png");
        const DecodedPng png = decodePng(name.c_str());
        ASSERT_EQ(png.status, PngStatus::Decoded) << name;
        ASSERT_EQ(static_cast<std::int32_t>(png.width), s.picture.width) << name;
        // Each PNG is checked against FFmpeg's canvas at its subtitle's start tick, at the
        // subtitle's own x and y.
        expectSameAsCanvas(png, decodeCanvas(dir, sup, width, height, ticksOf(s.startMs)), width, s.x, s.y, name);
    }
}

TEST(InspectFfmpeg, HdPicturesMatchFfmpegWithBt709) {
    // A missing ffmpeg fails the test instead of skipping it.
    ASSERT_TRUE(haveFfmpeg()) << "the comparison needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    expectPicturesMatchFfmpeg(makeFilm(3), 1920, 1080, "bt709");
}

TEST(InspectFfmpeg, SdPicturesMatchFfmpegWithBt601) {
    ASSERT_TRUE(haveFfmpeg()) << "the comparison needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    const Film film = makeFilm(2, 720, 576);
    expectPicturesMatchFfmpeg(film, 720, 576, "bt601");
}

// Palette entries from every corner of the YCbCr cube, Cb and Cr mostly
// different (saturated reds, greens, blues and their mixtures), with
// values beyond the limited range too: each entry one 2 x 8 column of an
// object, shown at 1 s on a video of the given size.
constexpr std::uint32_t kColourColumnWidth = 2;
constexpr std::uint32_t kColourObjectHeight = 8;  // the least a decoder must accept
constexpr std::uint32_t kColourShow = 90000;
constexpr std::uint32_t kColourX = 100, kColourY = 200;

// Builds a PGS stream by hand: one epoch-start composition at 90000 ticks (1 s) showing a single
// object, then an empty composition at 180000 ticks that clears it.
Bytes saturatedColourStream(std::uint32_t videoWidth, std::uint32_t videoHeight) {
    const std::uint32_t levels[] = {0, 16, 64, 128, 192, 240, 255};
    Bytes entries;
    std::uint32_t count = 0;
    // Each Y takes 49 Cb/Cr pairs less the 6 equal pairs other than (128, 128), which is 43; 4 Y
    // values make 172 entries, numbered from 1, so each number fits in one byte. Each entry is
    // written as id, Y, Cr, Cb, alpha.
    for (const std::uint32_t y : {16u, 81u, 145u, 235u})
        for (const std::uint32_t cb : levels)
            for (const std::uint32_t cr : levels)
                if (cb != cr || cb == 128)
                    entries = entries + fields({{++count, 1}, {y, 1}, {cr, 1}, {cb, 1}, {255, 1}});
    // In PGS run-length data a non-zero byte is one pixel of that palette entry, and 00 00 ends a
    // line; each entry gives 2 pixels, so a line is 344 pixels in 346 bytes.
    Bytes line;
    for (std::uint32_t entry = 1; entry <= count; ++entry)
        for (std::uint32_t k = 0; k < kColourColumnWidth; ++k) line.push_back(static_cast<std::uint8_t>(entry));
    line = line + fields({{0, 2}});
    Bytes data;
    for (std::uint32_t row = 0; row < kColourObjectHeight; ++row) data = data + line;
    const std::uint32_t width = count * kColourColumnWidth;
    // The object data length also counts the 2-byte width and height fields: 8 × 346 + 4 = 2772.
    const auto length = static_cast<std::uint32_t>(data.size() + 4);
    constexpr std::uint8_t kPds = 0x14, kOds = 0x15, kPcs = 0x16, kWds = 0x17, kEnd = 0x80;
    // The composition gives the video size, frame rate code 0x10, composition 0, state 0x80 (epoch
    // start), palette 0 and one object placed at the window's corner; 0xC0 marks the object data
    // as both the first and the last in its sequence.
    const Bytes show =
        segment(kPcs, kColourShow, 0,
                fields({{videoWidth, 2}, {videoHeight, 2}, {0x10, 1}, {0, 2}, {0x80, 1}, {0, 1}, {0, 1}, {1, 1},
                        {0, 2}, {0, 1}, {0, 1}, {kColourX, 2}, {kColourY, 2}})) +
        segment(kWds, kColourShow, 0,
                fields({{1, 1}, {0, 1}, {kColourX, 2}, {kColourY, 2}, {width, 2}, {kColourObjectHeight, 2}})) +
        segment(kPds, kColourShow, 0, fields({{0, 1}, {0, 1}}) + entries) +
        segment(kOds, kColourShow, 0,
                fields({{0, 2}, {0, 1}, {0xC0, 1}, {length, 3}, {width, 2}, {kColourObjectHeight, 2}}) + data) +
        segment(kEnd, kColourShow, 0, {});
    // Composition number 1 in the normal state with no objects removes the picture at 2 s.
    const Bytes clear = segment(kPcs, 2 * kColourShow, 0,
                                fields({{videoWidth, 2}, {videoHeight, 2}, {0x10, 1}, {1, 2}, {0, 1}, {0, 1}, {0, 1},
                                        {0, 1}})) +
                        segment(kEnd, 2 * kColourShow, 0, {});
    return show + clear;
}

// The default conversion follows the video's height as FFmpeg's does.
void expectSaturatedColoursMatchFfmpeg(int width, int height) {
    TempDir dir;
    const Bytes stream = saturatedColourStream(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    const std::string sup = dir.write("colours.sup", std::string(stream.begin(), stream.end()));
    RecordingConsole console;
    // No --colours option is passed, so the default conversion, chosen from the video height, is
    // the one compared.
    ASSERT_EQ(inspect::runInspect({sup, "--png", dir.file("png")}, console), 0) << console.outText();
    // The stream shows one picture, so only the first PNG exists.
    const DecodedPng png = decodePng(dir.file("png/0001.png").c_str());
    ASSERT_EQ(png.status, PngStatus::Decoded);
    expectSameAsCanvas(png, decodeCanvas(dir, sup, width, height, kColourShow), width, kColourX, kColourY,
                       std::to_string(height) + " lines");
}

TEST(InspectFfmpeg, SaturatedColoursMatchFfmpegOnHdAndSdVideo) {
    ASSERT_TRUE(haveFfmpeg()) << "the comparison needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    expectSaturatedColoursMatchFfmpeg(1920, 1080);  // BT.709
    expectSaturatedColoursMatchFfmpeg(720, 576);    // BT.601
    // 480 lines takes the BT.601 conversion as 576 does.
    expectSaturatedColoursMatchFfmpeg(720, 480);
}

}  // namespace
}  // namespace kolvar::test
