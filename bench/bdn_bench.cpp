// BDN XML: reading a long file, and a film from BDN against the same
// pictures from a script with the same options.
#include <benchmark/benchmark.h>

#include <string>

#include "bdn/bdn_reader.h"
#include "bdn/events.h"
#include "driver/run.h"
#include "films.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

// Events as one exporter writes them: 2.5 s apart at 23.976, every tenth
// forced, one picture each.
std::string makeLongBdn(int events) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BDN Version=\"0.93\">\n<Description>\n"
        "<Format VideoFormat=\"1080p\" FrameRate=\"23.976\" DropFrame=\"False\"/>\n</Description>\n<Events>\n";
    char line[256];
    for (int i = 0; i < events; ++i) {
        const int start = 24 + i * 60;
        const int end = start + 48;
        const auto code = [](int frame, char* text, std::size_t size) {
            std::snprintf(text, size, "%02d:%02d:%02d:%02d", frame / 86400, frame / 1440 % 60, frame / 24 % 60,
                          frame % 24);
        };
        char in[32];
        char out[32];
        code(start, in, sizeof in);
        code(end, out, sizeof out);
        std::snprintf(line, sizeof line,
                      "  <Event InTC=\"%s\" OutTC=\"%s\" Forced=\"%s\">\n"
                      "    <Graphic Width=\"640\" Height=\"96\" X=\"640\" Y=\"920\">Film_%05d.png</Graphic>\n"
                      "  </Event>\n",
                      in, out, i % 10 == 9 ? "True" : "False", i);
        xml += line;
    }
    return xml + "</Events>\n</BDN>\n";
}

// The whole read: the file through the parser, the format, every event's
// time codes, the order and the overlaps.
void BM_ReadBdnFile(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    test::TempDir dir;
    const std::string path = dir.write("film.xml", makeLongBdn(events));
    for (auto _ : state) {
        bdn::Document document;
        if (bdn::readBdnFile(path.c_str(), document).status != bdn::ReadStatus::Read)
            state.SkipWithError("read failed");
        const bdn::FormatResult format = bdn::decodeFormat(document);
        const bdn::EventPlan plan = bdn::planEvents(document, *format.format);
        if (static_cast<int>(plan.events.size()) != events) state.SkipWithError("events lost");
        benchmark::DoNotOptimize(plan.events.data());
    }
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_ReadBdnFile)->Arg(10000)->Unit(benchmark::kMillisecond);

int runInput(const std::vector<std::string>& args, const std::string& threads) {
    test::SilentConsole console;
    std::vector<const char*> argv{"kolvar"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return runKolvar(static_cast<int>(argv.size()), argv.data(), console, {.threadsVariable = threads.c_str()});
}

// The HD film: from its BDN file, and from its script asking for what a
// BDN file gets by default (the compliant layout included).
void BM_Film_HdMixFrom(benchmark::State& state, bool bdn) {
    const bench::Film& film = bench::hdMixFilm();
    const std::string threads = std::to_string(state.range(0));
    const std::vector<std::string> args =
        bdn ? std::vector<std::string>{film.bdnPath}
            : std::vector<std::string>{film.scriptPath, "--timing", "exact",  "--colours", "auto",
                                       "--objects",     "split",    "--reduce", "always", "--layout",  "compliant"};
    for (auto _ : state)
        if (runInput(args, threads) != 0) state.SkipWithError("the film run failed");
    state.counters["subtitles"] = film.subtitles;
}
BENCHMARK_CAPTURE(BM_Film_HdMixFrom, bdn, true)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Film_HdMixFrom, script, false)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kolvar
