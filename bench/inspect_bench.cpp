// kolvar-inspect on the stream of a film of 1500 subtitles: reading,
// checks and report; drawing every picture; and the whole program with
// PNG files and the sheet written.
#include <benchmark/benchmark.h>

#include <string>

#include "inspect/inspect_run.h"
#include "inspect/inspection.h"
#include "inspect/report.h"
#include "support/pgs_film.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

constexpr int kFilmSubtitles = 1500;

// Generated once per process on first call and shared by every benchmark here, so building the
// film never falls inside a measured loop.
const test::Bytes& filmStream() {
    static const test::Bytes stream = test::makeFilm(kFilmSubtitles).stream;
    return stream;
}

void BM_InspectFilm_Report(benchmark::State& state) {
    const auto& stream = filmStream();
    for (auto _ : state) {
        // Empty options; a fresh inspection each iteration, so reading and checks are timed along
        // with the text report.
        const auto inspection = inspect::inspectStream(stream, {});
        benchmark::DoNotOptimize(inspect::textReport(inspection));
    }
    // Throughput is the stream's size per iteration, so results read as bytes of stream per
    // second.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}

void BM_InspectFilm_Json(benchmark::State& state) {
    const auto& stream = filmStream();
    for (auto _ : state) benchmark::DoNotOptimize(inspect::jsonReport(inspect::inspectStream(stream, {})));
}

void BM_InspectFilm_DrawPictures(benchmark::State& state) {
    const auto& stream = filmStream();
    std::size_t pixels = 0;
    // Counts each drawn picture's pixels as its bytes over four, one RGBA pixel each; the total
    // grows over every iteration.
    const inspect::PictureSink sink = [&](const inspect::DisplaySetRecord&, const RgbaImage& picture) {
        pixels += picture.pixels.size() / 4;
    };
    // Unlike the report benchmarks, the picture sink is passed here.
    for (auto _ : state) benchmark::DoNotOptimize(inspect::inspectStream(stream, {}, &sink));
    // Divided by iterations so the counter gives pixels drawn per run, not the running total.
    state.counters["pixels"] = static_cast<double>(pixels) / static_cast<double>(state.iterations());
}

// The program as run with --png or --sheet, output to a scratch directory.
void inspectWritingFiles(benchmark::State& state, const char* option, const std::string& target) {
    test::TempDir dir;
    // The stream is written as a .sup file once, outside the timed loop; each run writes its
    // output into the same directory.
    const std::string sup = dir.write("film.sup", std::string(filmStream().begin(), filmStream().end()));
    test::SilentConsole console;
    for (auto _ : state) benchmark::DoNotOptimize(inspect::runInspect({sup, option, dir.file(target)}, console));
}

void BM_InspectFilm_WritePngs(benchmark::State& state) { inspectWritingFiles(state, "--png", "pictures"); }
void BM_InspectFilm_WriteSheet(benchmark::State& state) { inspectWritingFiles(state, "--sheet", "sheet.png"); }

BENCHMARK(BM_InspectFilm_Report)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectFilm_Json)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectFilm_DrawPictures)->Unit(benchmark::kMillisecond);
// Fixed at two runs, as each one writes files to disk.
BENCHMARK(BM_InspectFilm_WritePngs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_InspectFilm_WriteSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kolvar
