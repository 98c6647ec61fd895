// Encoding and writing of the two benchmark pictures. The plain encoder (a
// palette search per pixel) runs alongside for comparison.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_pictures.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "support/first_seen_palette.h"
#include "support/rle_reference.h"

namespace kolvar {
namespace {

using bench::fullFrame;
using bench::textLine;

using Encoder = std::int32_t (*)(const RgbaImage&, const Palette&, RleBitmap&, Console&);

void encodeBenchmark(benchmark::State& state, const RgbaImage& image, Encoder encode) {
    const Palette palette = testing::firstSeenPalette(image);
    auto bitmap = std::make_unique<RleBitmap>();
    RecordingConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(encode(image, palette, *bitmap, console));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.pixels.size()));
    state.counters["rleBytes"] = bitmap->byteCount;
    state.counters["colours"] = palette.count;
}

void writeBenchmark(benchmark::State& state, const RgbaImage& image) {
    const Palette palette = testing::firstSeenPalette(image);
    auto bitmap = std::make_unique<RleBitmap>();
    RecordingConsole console;
    encodeRle(image, palette, *bitmap, console);
    DecodedEntry entry;
    entry.x = 160;
    entry.y = 900;
    const ScriptSettings settings;
    for (auto _ : state) {
        MemorySink sink;
        benchmark::DoNotOptimize(writeDisplaySets(sink, 61234, 64000, entry, settings, image, palette, *bitmap));
        benchmark::DoNotOptimize(sink.bytes().data());
    }
}

void BM_EncodeRle_TextLine(benchmark::State& state) { encodeBenchmark(state, textLine(), encodeRle); }
void BM_EncodeRle_FullFrame(benchmark::State& state) { encodeBenchmark(state, fullFrame(), encodeRle); }
void BM_EncodeRlePlainSearch_TextLine(benchmark::State& state) {
    encodeBenchmark(state, textLine(), testing::encodeRleReference);
}
void BM_EncodeRlePlainSearch_FullFrame(benchmark::State& state) {
    encodeBenchmark(state, fullFrame(), testing::encodeRleReference);
}
void BM_WriteDisplaySets_TextLine(benchmark::State& state) { writeBenchmark(state, textLine()); }
void BM_WriteDisplaySets_FullFrame(benchmark::State& state) { writeBenchmark(state, fullFrame()); }

BENCHMARK(BM_EncodeRle_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeRle_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeRlePlainSearch_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeRlePlainSearch_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteDisplaySets_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteDisplaySets_FullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kolvar
