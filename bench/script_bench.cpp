// Reading and decoding a long script: the cost per thousand entries.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/console.h"
#include "script/entry_decoding.h"
#include "script/script_reader.h"
#include "support/recording_console.h"
#include "driver/subtitle_messages.h"

namespace kolvar {
namespace {

using test::SilentConsole;

// Builds a script with one entry every 2500 ms, each shown for 2000 ms. The x offset cycles
// through 100 to 149, every tenth entry is forced, and the picture names count up from 0. Entry
// 1500 starts at 3,750,000 ms, which prints as 01:02:30.000, and it ends at 01:02:32.000.
std::string makeLongScript(int entries) {
    std::string script = "<kolvar resolution=\"1920,1080\" defaultoffset=\"0,920\">\n";
    for (int i = 0; i < entries; ++i) {
        const int ms = i * 2500;
        char line[256];
        std::snprintf(line, sizeof line,
                      "    <subtitle starttime=\"%02d:%02d:%02d.%03d\" endtime=\"%02d:%02d:%02d.%03d\" "
                      "offset=\"%d,%d\"%s image=\"pictures/sub%05d.png\" />\n",
                      ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, (ms + 2000) / 3600000,
                      (ms + 2000) / 60000 % 60, (ms + 2000) / 1000 % 60, (ms + 2000) % 1000, 100 + i % 50, 900,
                      i % 10 == 0 ? " view=\"forced\"" : "", i);
        script += line;
    }
    script += "</kolvar>\n";
    // The kScriptSlack zero bytes follow the closing tag in the same buffer. The scan is given
    // only the text's own size, so these bytes lie just past the end it reads.
    return script + std::string(kScriptSlack, '\0');
}

void BM_ReadAndDecodeScript(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string data = makeLongScript(entries);
    // The size given to scanScript and counted as throughput leaves out the trailing zero bytes.
    const std::size_t size = data.size() - kScriptSlack;
    SilentConsole console;  // the lines are still formatted, then dropped
    for (auto _ : state) {
        ScriptSettings settings;
        SubtitleTable table;
        if (!scanScript(data.data(), size, settings, table, console)) state.SkipWithError("scan failed");
        decodeSettings(settings);
        DecodedEntry decoded;
        // Entries are numbered from 1 through entryCount, and one DecodedEntry is reused for all
        // of them.
        for (std::int32_t n = 1; n <= table.entryCount(); ++n) {
            decodeEntry(table.entry(n), settings, "subs/", decoded);
            // The line is formatted for every entry, so the per-entry message cost is part of the
            // timing.
            console.out(includingLine(n, decoded.start, decoded.end, decoded.forced != 0));
        }
        benchmark::DoNotOptimize(decoded.endMs);
    }
    // Items per second count script entries; bytes per second count the script text without its
    // padding.
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadAndDecodeScript)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kolvar
