// The quantiser against the plain reference on the same pictures: a subtitle
// text line (white, outlined, shadowed), a cropped anti-aliased text line and
// a full video frame. Every product run is
// checked to give the reference's pixels.
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>

#include "image/quantiser/quantiser.h"
#include "support/quantiser_oracle.h"
#include "support/synthetic_pictures.h"

namespace kolvar::test {
namespace {

enum class Picture { TextLine800x120, TextLine1600x80, FullFrame1920x1080 };

RgbaImage makePicture(Picture picture) {
    if (picture == Picture::TextLine800x120) return makeTextLine(800, 120, TextStyle::Shadowed);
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
    // The time per training sample (one per pixel), which the quantiser's
    // notes compare with the cost of a sample's own work.
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(original.width) * original.height,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const char* pictureName(Picture picture) {
    switch (picture) {
        case Picture::TextLine800x120: return "TextLine800x120";
        case Picture::TextLine1600x80: return "TextLine1600x80";
        case Picture::FullFrame1920x1080: return "FullFrame1920x1080";
    }
    return "?";
}

// The reference and every vector path on every picture, picture by picture.
const bool kRegistered = [] {
    for (Picture picture : {Picture::TextLine800x120, Picture::TextLine1600x80, Picture::FullFrame1920x1080}) {
        const std::string name = pictureName(picture);
        benchmark::RegisterBenchmark(("BM_QuantiseOracle/" + name).c_str(), BM_QuantiseOracle, picture)
            ->Unit(benchmark::kMillisecond);
        for (QuantiserPath path : {QuantiserPath::Portable, QuantiserPath::Avx2, QuantiserPath::Avx512})
            benchmark::RegisterBenchmark(("BM_QuantiseProduct/" + name + "_" + quantiserPathName(path)).c_str(),
                                         BM_QuantiseProduct, picture, path)
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace kolvar::test
