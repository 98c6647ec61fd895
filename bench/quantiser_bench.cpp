// The quantiser against the plain reference on the same pictures: a cropped
// anti-aliased text line and a full video frame. Every product run is
// checked to give the reference's pixels.
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>

#include "image/quantiser.h"
#include "support/quantiser_oracle.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

enum class Picture { TextLine1600x80, FullFrame1920x1080 };

RgbaImage makePicture(Picture picture) {
    if (picture == Picture::TextLine1600x80) return makeTextLine(1600, 80, TextStyle::Outlined);
    return makeFullFrame(1920, 1080, 1600, 80, TextStyle::Outlined);
}

// The reference result of each picture, computed once on first use and
// never changed afterwards.
const RgbaImage& oracleResult(Picture picture) {
    static std::mutex mutex;
    static std::map<Picture, RgbaImage> results;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = results.find(picture);
    if (found == results.end()) {
        RgbaImage image = makePicture(picture);
        RecordingConsole console;
        quantizeImageOracle(image, console);
        found = results.emplace(picture, std::move(image)).first;
    }
    return found->second;
}

void BM_QuantiseOracle(benchmark::State& state, Picture picture) {
    const RgbaImage original = makePicture(picture);
    for (auto _ : state) {
        state.PauseTiming();
        RgbaImage image = original;
        RecordingConsole console;
        state.ResumeTiming();
        quantizeImageOracle(image, console);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void BM_QuantiseProduct(benchmark::State& state, Picture picture, QuantiserPath path) {
    if (!quantiserPathSupported(path)) {
        state.SkipWithError("this CPU lacks the instructions of the path");
        return;
    }
    const RgbaImage original = makePicture(picture);
    const RgbaImage& expected = oracleResult(picture);
    for (auto _ : state) {
        state.PauseTiming();
        RgbaImage image = original;
        state.ResumeTiming();
        quantizeImage(image, path);
        benchmark::DoNotOptimize(image.pixels.data());
        state.PauseTiming();
        if (image.pixels != expected.pixels) {
            state.SkipWithError("pixels differ from the reference");
            break;
        }
        state.ResumeTiming();
    }
}

constexpr auto kText = Picture::TextLine1600x80;
constexpr auto kFrame = Picture::FullFrame1920x1080;

BENCHMARK_CAPTURE(BM_QuantiseOracle, TextLine1600x80, kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantiseProduct, TextLine1600x80_Portable, kText, QuantiserPath::Portable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantiseProduct, TextLine1600x80_Avx2, kText, QuantiserPath::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantiseProduct, TextLine1600x80_Avx512, kText, QuantiserPath::Avx512)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_QuantiseOracle, FullFrame1920x1080, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantiseProduct, FullFrame1920x1080_Portable, kFrame, QuantiserPath::Portable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantiseProduct, FullFrame1920x1080_Avx2, kFrame, QuantiserPath::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuantiseProduct, FullFrame1920x1080_Avx512, kFrame, QuantiserPath::Avx512)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kolvar::test
