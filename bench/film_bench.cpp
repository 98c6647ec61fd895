// Whole conversion runs of generated films, in-process, with a console that
// neither prints nor waits: the time a user waits for a film, without the
// pauses, on one thread and on all of them. Each run's peak memory is
// measured once on the real program in a child process (which also waits
// its two 3-second pauses).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "driver/run.h"
#include "films.h"
#include "peak_memory.h"
#include "platform/cpus.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

// CPU seconds of the whole process so far, every thread included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int runFilm(const bench::Film& film, const std::string& threads) {
    test::SilentConsole console;
    const char* argv[] = {"kolvar", film.scriptPath.c_str()};
    return runKolvar(2, argv, console, {.threadsVariable = threads.c_str()});
}

void filmRun(benchmark::State& state, const bench::Film& film) {
    const std::string threads = std::to_string(state.range(0));
    const bench::PeakMemory memory = bench::measurePeakMemory(KOLVAR_BINARY, film.scriptPath, threads);
    if (memory.exitCode != 0) {
        state.SkipWithError("the film run failed");
        return;
    }
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        if (runFilm(film, threads) != 0) {
            state.SkipWithError("the film run failed");
            return;
        }
    }
    const std::string output = film.scriptPath.substr(0, film.scriptPath.size() - 4) + ".sup";
    state.counters["subtitles"] = film.subtitles;
    // The benchmark's own CPU column counts this thread only.
    state.counters["all_threads_cpu_s"] = (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["stream_MiB"] = static_cast<double>(std::filesystem::file_size(output)) / (1 << 20);
    state.counters["peak_MiB"] = static_cast<double>(memory.kilobytes) / 1024;
}

void BM_Film_RenderedLines(benchmark::State& state) { filmRun(state, bench::renderedLinesFilm()); }
void BM_Film_HdMix(benchmark::State& state) { filmRun(state, bench::hdMixFilm()); }
void BM_Film_UhdFrames(benchmark::State& state) { filmRun(state, bench::uhdFramesFilm()); }

// One thread, then every online CPU; wall time, as the work is spread over threads.
void threadCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("threads")->Arg(1);
    if (onlineCpuCount() > 1) benchmark->Arg(onlineCpuCount());
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Film_RenderedLines)->Apply(threadCounts);
BENCHMARK(BM_Film_HdMix)->Apply(threadCounts);
BENCHMARK(BM_Film_UhdFrames)->Apply(threadCounts);

}  // namespace
}  // namespace kolvar
