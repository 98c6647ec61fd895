// Whole conversion runs of generated films, in-process, with a console that
// neither prints nor waits: the time a user waits for a film, without the
// pauses, on one thread and on all of them. Each run's peak memory is
// measured once on the real program in a child process (which also waits
// its two 3-second pauses).
#include <benchmark/benchmark.h>

#include <spng.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// Reads one PNG file into straight RGBA8 with libspng and nothing else:
// no checks of our own, no allocation once the buffer is large enough.
bool decodeOnly(const std::string& path, int contextFlags, std::vector<unsigned char>& rgba) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    spng_ctx* context = spng_ctx_new(contextFlags);
    std::size_t size = 0;
    const bool decoded = context != nullptr && spng_set_png_file(context, file) == 0 &&
                         spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0 &&
                         (rgba.resize(size), true) &&
                         spng_decode_image(context, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    spng_ctx_free(context);
    std::fclose(file);
    return decoded;
}

// The floor of a film's run on one thread: decoding each subtitle's
// picture, as often as the script names it, and nothing more. With
// libspng's defaults (the Adler-32 of the inflated data checked) and with
// the check skipped, as the converter reads pictures.
void BM_Film_HdMixDecodingFloor(benchmark::State& state) {
    const bench::Film& film = bench::hdMixFilm();
    const int contextFlags = state.range(0) == 0 ? SPNG_CTX_IGNORE_ADLER32 : 0;
    std::vector<unsigned char> rgba;
    for (auto _ : state) {
        for (const std::string& path : film.picturePaths) {
            if (!decodeOnly(path, contextFlags, rgba)) {
                state.SkipWithError("a picture did not decode");
                return;
            }
        }
    }
    state.counters["subtitles"] = film.subtitles;
}

// The HD film in each layout with the same options: what keeping the
// decoding model's rules costs (cutting pictures to their visible pixels,
// the writer's epochs). CPU time of every thread is the figure to compare.
void BM_Film_HdMixLayout(benchmark::State& state, const char* layout) {
    const bench::Film& film = bench::hdMixFilm();
    const std::string threads = std::to_string(state.range(0));
    const std::vector<std::string> args = {"kolvar",   film.scriptPath, "--timing", "exact",  "--colours", "auto",
                                           "--objects", "split",        "--reduce", "always", "--layout",  layout};
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        test::SilentConsole console;
        if (runKolvar(static_cast<int>(argv.size()), argv.data(), console, {.threadsVariable = threads.c_str()}) !=
            0) {
            state.SkipWithError("the film run failed");
            return;
        }
    }
    state.counters["subtitles"] = film.subtitles;
    state.counters["all_threads_cpu_s"] = (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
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
BENCHMARK(BM_Film_HdMixDecodingFloor)->ArgName("adler32_checked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Film_UhdFrames)->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_Film_HdMixLayout, classic, "classic")->Apply(threadCounts);
BENCHMARK_CAPTURE(BM_Film_HdMixLayout, compliant, "compliant")->Apply(threadCounts);

}  // namespace
}  // namespace kolvar
