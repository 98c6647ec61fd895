// Image preparation on the two benchmark pictures: PNG decoding and the
// palette build, with the plain palette search alongside for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "image/quantiser/quantiser.h"
#include "bench_pictures.h"
#include "platform/console.h"
#include "support/png_writer.h"
#include "support/reference_palette.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"
#include "driver/subtitle_messages.h"

namespace kolvar {
namespace {

using test::SilentConsole;

using bench::fullFrame;
using bench::textLine;

void countPixels(benchmark::State& state, const RgbaImage& picture) {
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * picture.width *
                                                        picture.height,
                                                    benchmark::Counter::kIsRate);
}

// The PNG is written once; each iteration is one loadImage and the release
// that the driver does after it.
void decodePng(benchmark::State& state, const RgbaImage& picture) {
    const bench::PngOnDisk png(picture);
    if (!png.written()) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    RgbaImage image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadImage(png.path().c_str(), image));
        image.release();
    }
    countPixels(state, picture);
}

// A 1 KB file whose header claims 20000 x 20000 pixels (1.6 GB decoded):
// refused as damaged before anything of that size is allocated.
void BM_DecodePng_OverclaimingHeader(benchmark::State& state) {
    const test::TempDir directory;
    const std::string path = directory.file("overclaim.png");
    if (!test::writeFileBytes(path, test::pngClaimingMoreRows(20000, 12, 20000))) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    RgbaImage image;
    for (auto _ : state) benchmark::DoNotOptimize(loadImage(path.c_str(), image));
}

template <typename Builder>
void buildPaletteWith(benchmark::State& state, const RgbaImage& picture, Builder builder) {
    RgbaImage image = picture;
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
    return reportPalette(buildPalette(image, palette), "bench.png", image, console);
}

// The plain search of the palette for every pixel, for comparison.
bool linearBuild(RgbaImage& image, Palette& palette, Console& console) {
    const auto reduceColours = [](RgbaImage& picture) { return quantizeImage(picture); };
    return test::referenceBuildPalette(image, "bench.png", palette, console, reduceColours);
}

void BM_DecodePng_TextLine(benchmark::State& state) { decodePng(state, textLine()); }
void BM_DecodePng_FullFrame(benchmark::State& state) { decodePng(state, fullFrame()); }
void BM_BuildPalette_TextLine(benchmark::State& state) { buildPaletteWith(state, textLine(), fastBuild); }
void BM_BuildPalette_FullFrame(benchmark::State& state) { buildPaletteWith(state, fullFrame(), fastBuild); }
void BM_BuildPaletteLinear_TextLine(benchmark::State& state) { buildPaletteWith(state, textLine(), linearBuild); }
void BM_BuildPaletteLinear_FullFrame(benchmark::State& state) { buildPaletteWith(state, fullFrame(), linearBuild); }

BENCHMARK(BM_DecodePng_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePng_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePng_OverclaimingHeader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPalette_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPalette_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPaletteLinear_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPaletteLinear_FullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace kolvar
