// The steps of one subtitle, timed in turn inside every iteration, so that
// their shares are measured under the same conditions: decoding the PNG,
// building the palette, run-length encoding and writing the display sets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_pictures.h"
#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "support/recording_console.h"
#include "support/memory_sink.h"
#include "driver/subtitle_messages.h"

namespace kolvar {
namespace {

using test::SilentConsole;
using test::MemorySink;

using Clock = std::chrono::steady_clock;

// Returns the seconds since mark and moves mark to now, so consecutive calls split one iteration
// into back-to-back intervals with no gap between the steps.
double secondsSince(Clock::time_point& mark) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return seconds;
}

// The picture is written to disk as a PNG once. Each iteration then decodes it, builds the
// palette, encodes and writes, adding each step's time to that step's own total.
void pictureSteps(benchmark::State& state, const RgbaImage& picture) {
    const bench::PngOnDisk png(picture);
    // Without the file every decode would fail, so the benchmark is skipped before it starts.
    if (!png.written()) {
        state.SkipWithError("the PNG could not be written");
        return;
    }
    SilentConsole console;
    RgbaImage image;
    Palette palette;
    auto bitmap = std::make_unique<RleBitmap>();
    Composition composition;
    composition.startMs = 1000;
    composition.endMs = 2000;
    composition.videoWidth = 1920;
    composition.videoHeight = 1080;
    double decode = 0, build = 0, encode = 0, write = 0;
    for (auto _ : state) {
        MemorySink sink;
        Clock::time_point mark = Clock::now();
        // Each step runs only if the step before it succeeded, but every interval is still read,
        // so a failed step adds only a tiny time before the run stops below.
        const bool ok = loadImage(png.path().c_str(), image) == PngStatus::Decoded;
        decode += secondsSince(mark);
        const bool built =
            ok && reportPalette(buildPalette(image, palette), "bench.png", image, console);
        build += secondsSince(mark);
        const bool encoded = built && reportBitmap(encodeRle(image, palette, *bitmap), *bitmap, 1, console);
        encode += secondsSince(mark);
        // The picture size is known only after decoding, so the composition takes it inside the
        // loop, just before the write.
        composition.pictureWidth = image.width;
        composition.pictureHeight = image.height;
        const bool written = encoded && writeDisplaySets(sink, composition, palette, *bitmap);
        write += secondsSince(mark);
        image.release();
        // One failure ends the whole benchmark with an error, so failed iterations never enter the
        // averages.
        if (!written) {
            state.SkipWithError("a step failed");
            return;
        }
    }
    // Converts each total to microseconds per iteration; for example, 0.5 s of decoding over 1000
    // iterations gives 500.
    const auto perIteration = [&](double seconds) { return seconds * 1e6 / static_cast<double>(state.iterations()); };
    state.counters["decode_us"] = perIteration(decode);
    state.counters["palette_us"] = perIteration(build);
    state.counters["encode_us"] = perIteration(encode);
    state.counters["write_us"] = perIteration(write);
    // The cost of building the palette and encoding, relative to decoding; 0.2 s plus 0.1 s
    // against 0.6 s of decoding gives 0.5.
    state.counters["paletteEncode/decode"] = (build + encode) / decode;
}

void BM_PictureSteps_TextLine(benchmark::State& state) { pictureSteps(state, bench::textLine()); }
void BM_PictureSteps_FullFrame(benchmark::State& state) { pictureSteps(state, bench::fullFrame()); }
BENCHMARK(BM_PictureSteps_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureSteps_FullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kolvar
