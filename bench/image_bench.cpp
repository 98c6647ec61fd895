// Image preparation on two typical subtitle pictures: a cropped text line
// and a full 1920 x 1080 frame with that line near the bottom. Plain text
// keeps the colours under 256, so the palette build never reduces colours.
#include <benchmark/benchmark.h>

#include <string>

#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "image/quantiser.h"
#include "platform/console.h"
#include "support/png_writer.h"
#include "support/reference_palette.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

const RgbaImage& textLine() {
    static const RgbaImage picture = testing::makeTextLine(1600, 80, testing::TextStyle::Plain);
    return picture;
}

const RgbaImage& fullFrame() {
    static const RgbaImage picture = testing::makeFullFrame(1920, 1080, 1600, 80, testing::TextStyle::Plain);
    return picture;
}

// A working copy with its own row table, as the loader would deliver it.
RgbaImage copyOf(const RgbaImage& picture) {
    RgbaImage image = testing::makeBlankImage(picture.width, picture.height);
    image.pixels = picture.pixels;
    return image;
}

void countPixels(benchmark::State& state, const RgbaImage& picture) {
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * picture.width *
                                                        picture.height,
                                                    benchmark::Counter::kIsRate);
}

// The PNG is written once; each iteration is one loadImage and the release
// that the driver does after it.
void decodePng(benchmark::State& state, const RgbaImage& picture) {
    testing::TempDir directory;
    const std::string path = directory.file("picture.png");
    if (!testing::writePng(path, picture)) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    RgbaImage image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadImage(path.c_str(), image));
        image.release();
    }
    countPixels(state, picture);
}

template <typename Builder>
void buildPaletteWith(benchmark::State& state, const RgbaImage& picture, Builder builder) {
    RgbaImage image = copyOf(picture);
    Palette palette;
    SilentConsole console;
    for (auto _ : state) {
        if (!builder(image, palette, console)) {
            state.SkipWithError("the picture has too many colours");
            return;
        }
        benchmark::DoNotOptimize(palette);
    }
    countPixels(state, picture);
}

bool fastBuild(RgbaImage& image, Palette& palette, Console& console) {
    return buildPalette(image, "bench.png", palette, console);
}

// The plain search of the palette for every pixel, for comparison.
bool linearBuild(RgbaImage& image, Palette& palette, Console& console) {
    const auto reduceColours = [](RgbaImage& picture, Console& out) { quantizeImage(picture, out); };
    return testing::referenceBuildPalette(image, "bench.png", palette, console, reduceColours);
}

void BM_DecodePng_TextLine(benchmark::State& state) { decodePng(state, textLine()); }
void BM_DecodePng_FullFrame(benchmark::State& state) { decodePng(state, fullFrame()); }
void BM_BuildPalette_TextLine(benchmark::State& state) { buildPaletteWith(state, textLine(), fastBuild); }
void BM_BuildPalette_FullFrame(benchmark::State& state) { buildPaletteWith(state, fullFrame(), fastBuild); }
void BM_BuildPaletteLinear_TextLine(benchmark::State& state) { buildPaletteWith(state, textLine(), linearBuild); }
void BM_BuildPaletteLinear_FullFrame(benchmark::State& state) { buildPaletteWith(state, fullFrame(), linearBuild); }

BENCHMARK(BM_DecodePng_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePng_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPalette_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPalette_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPaletteLinear_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPaletteLinear_FullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace kolvar
