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

std::int64_t ticksOf(std::int32_t ms) { return static_cast<std::int64_t>(ms * 90.09); }

// Compares the picture with the canvas area it covers: alpha everywhere,
// colour where a pixel is not fully transparent.
void expectSameAsCanvas(const DecodedPng& png, const std::vector<std::uint8_t>& canvas, int canvasWidth,
                        const FilmSubtitle& s, const std::string& name) {
    ASSERT_FALSE(canvas.empty()) << name << ": FFmpeg decoded nothing";
    int wrongAlpha = 0, wrongColour = 0;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t* ours = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
            const std::uint8_t* theirs = &canvas[(static_cast<std::size_t>(s.y + static_cast<int>(y)) * canvasWidth +
                                                  s.x + static_cast<int>(x)) *
                                                 4];
            if (ours[3] != theirs[3]) ++wrongAlpha;
            if (ours[3] != 0 && (ours[0] != theirs[2] || ours[1] != theirs[1] || ours[2] != theirs[0])) ++wrongColour;
        }
    }
    EXPECT_EQ(wrongAlpha, 0) << name;
    EXPECT_EQ(wrongColour, 0) << name;
}

void expectPicturesMatchFfmpeg(const Film& film, int width, int height, const char* colours) {
    TempDir dir;
    const std::string sup = dir.write("film.sup", std::string(film.stream.begin(), film.stream.end()));
    RecordingConsole console;
    ASSERT_EQ(inspect::runInspect({sup, "--png", dir.file("png"), "--colours", colours}, console), 0)
        << console.outText();
    for (std::size_t k = 0; k < film.subtitles.size(); ++k) {
        const FilmSubtitle& s = film.subtitles[k];
        const std::string name = dir.file("png/000" + std::to_string(k + 1) + ".png");
        const DecodedPng png = decodePng(name.c_str());
        ASSERT_EQ(png.status, PngStatus::Decoded) << name;
        ASSERT_EQ(static_cast<std::int32_t>(png.width), s.picture.width) << name;
        expectSameAsCanvas(png, decodeCanvas(dir, sup, width, height, ticksOf(s.startMs)), width, s, name);
    }
}

TEST(InspectFfmpeg, HdPicturesMatchFfmpegWithBt709) {
    ASSERT_TRUE(haveFfmpeg()) << "the comparison needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    expectPicturesMatchFfmpeg(makeFilm(3), 1920, 1080, "bt709");
}

TEST(InspectFfmpeg, SdPicturesMatchFfmpegWithBt601) {
    ASSERT_TRUE(haveFfmpeg()) << "the comparison needs ffmpeg and ffprobe (scripts/install-deps.sh)";
    const Film film = makeFilm(2, 720, 576);
    expectPicturesMatchFfmpeg(film, 720, 576, "bt601");
}

}  // namespace
}  // namespace kolvar::test
