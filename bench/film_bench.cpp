// Whole conversion runs of generated films, in-process, with a console that
// neither prints nor waits: the time a user waits for a film, without the
// pauses. Each run's peak memory is measured once in a child process.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "driver/run.h"
#include "films.h"
#include "peak_memory.h"
#include "platform/console.h"

namespace kolvar {
namespace {

int runFilm(const bench::Film& film) {
    SilentConsole console;
    const char* argv[] = {"kolvar", film.scriptPath.c_str()};
    return runKolvar(2, argv, console);
}

void filmRun(benchmark::State& state, const bench::Film& film) {
    const bench::PeakMemory memory = bench::measurePeakMemory([&] { return runFilm(film); });
    if (memory.exitCode != 0) {
        state.SkipWithError("the film run failed");
        return;
    }
    for (auto _ : state) {
        if (runFilm(film) != 0) {
            state.SkipWithError("the film run failed");
            return;
        }
    }
    const std::string output = film.scriptPath.substr(0, film.scriptPath.size() - 4) + ".sup";
    state.counters["subtitles"] = film.subtitles;
    state.counters["stream_MiB"] = static_cast<double>(std::filesystem::file_size(output)) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(memory.kilobytes) / 1024;
    state.counters["baseline_MiB"] = static_cast<double>(memory.baselineKilobytes) / 1024;
}

void BM_Film_RenderedLines(benchmark::State& state) { filmRun(state, bench::renderedLinesFilm()); }
void BM_Film_HdMix(benchmark::State& state) { filmRun(state, bench::hdMixFilm()); }
void BM_Film_UhdFrames(benchmark::State& state) { filmRun(state, bench::uhdFramesFilm()); }

// Wall time: the work of a run is spread over threads.
BENCHMARK(BM_Film_RenderedLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Film_HdMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Film_UhdFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvar
