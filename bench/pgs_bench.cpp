// Encoding and writing of the two benchmark pictures. The plain encoder (a
// palette search per pixel) runs alongside for comparison.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_pictures.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "support/first_seen_palette.h"
#include "support/rle_reference.h"
#include "support/recording_console.h"
#include "support/memory_sink.h"
#include "driver/subtitle_messages.h"

namespace kolvar {
namespace {

using test::RecordingConsole;
using test::MemorySink;

using bench::fullFrame;
using bench::textLine;

using Encoder = std::int32_t (*)(const RgbaImage&, const Palette&, RleBitmap&, Console&);

// The encoder and the driver's report on it, as a run uses them: the byte
// count, 0 when refused.
std::int32_t encodeAndReport(const RgbaImage& image, const Palette& palette, RleBitmap& bitmap, Console& console) {
    // The encoder's result goes through the driver's reportBitmap for subtitle 1, so the reporting
    // is timed together with the encoding; a refused picture yields 0 instead of the bitmap's byte
    // count.
    return reportBitmap(encodeRle(image, palette, bitmap), bitmap, 1, console) ? bitmap.byteCount : 0;
}

// The palette is built once, outside the timed loop, from the colours in the order they are first
// seen. Every iteration overwrites the same bitmap, so only the encoder and its report are timed.
void encodeBenchmark(benchmark::State& state, const RgbaImage& image, Encoder encode) {
    const Palette palette = test::firstSeenPalette(image);
    auto bitmap = std::make_unique<RleBitmap>();
    RecordingConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(encode(image, palette, *bitmap, console));
    // Throughput counts the pixel buffer, four entries per pixel, once per iteration; a 1920 by
    // 1080 frame counts 8,294,400 per iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.pixels.size()));
    // Both counters are read after the loop, so they show the bitmap and palette left by the last
    // iteration.
    state.counters["rleBytes"] = bitmap->byteCount;
    state.counters["colours"] = palette.count;
}

// The picture is encoded once, before the loop, so only writeDisplaySets is timed. The
// composition's times, video size and position are fixed example values, and its picture size
// comes from the image.
void writeBenchmark(benchmark::State& state, const RgbaImage& image) {
    const Palette palette = test::firstSeenPalette(image);
    auto bitmap = std::make_unique<RleBitmap>();
    encodeRle(image, palette, *bitmap);
    Composition composition;
    composition.startMs = 61234;
    composition.endMs = 64000;
    composition.videoWidth = 1920;
    composition.videoHeight = 1080;
    composition.x = 160;
    composition.y = 900;
    composition.pictureWidth = image.width;
    composition.pictureHeight = image.height;
    for (auto _ : state) {
        // Each iteration gets a new sink, so every write starts from an empty buffer, and the
        // sink's construction and growth are timed as well.
        MemorySink sink;
        benchmark::DoNotOptimize(writeDisplaySets(sink, composition, palette, *bitmap));
        // Passing the written bytes to DoNotOptimize keeps the whole write observable, so it
        // cannot be dropped.
        benchmark::DoNotOptimize(sink.bytes().data());
    }
}

void BM_EncodeRle_TextLine(benchmark::State& state) { encodeBenchmark(state, textLine(), encodeAndReport); }
void BM_EncodeRle_FullFrame(benchmark::State& state) { encodeBenchmark(state, fullFrame(), encodeAndReport); }
// The plain-search reference runs through the same encodeBenchmark, so both encoders get the same
// picture and the same palette.
void BM_EncodeRlePlainSearch_TextLine(benchmark::State& state) {
    encodeBenchmark(state, textLine(), test::encodeRleReference);
}
void BM_EncodeRlePlainSearch_FullFrame(benchmark::State& state) {
    encodeBenchmark(state, fullFrame(), test::encodeRleReference);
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
