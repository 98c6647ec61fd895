// A BDN XML file's run: reading it, planning its events, and carrying them
// through the same concurrent pipeline as a script's subtitles.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bdn/events.h"
#include "driver/bdn_event.h"
#include "driver/subtitle_run.h"
#include "platform/byte_sink.h"
#include "platform/console.h"

namespace kolvar {

// A BDN run never waits and never asks for a key: it passes everything else
// on to the console it wraps.
class PauselessConsole final : public Console {
public:
    explicit PauselessConsole(Console& console) : console_(console) {}
    void out(std::string_view text) override { console_.out(text); }
    void err(std::string_view text) override { console_.err(text); }
    void waitMs(int) override {}
    void keyPause() override {}

private:
    Console& console_;
};

// True when the file at path reads as BDN XML: its first element is BDN.
bool isBdnFile(const char* path);

// The modern behaviour a BDN file gets unless the command line asks
// otherwise: exact frame timing, colours for the video's height, split
// objects, reduction whenever the colours do not fit.
ScriptOptions bdnDefaultOptions();

struct LoadedBdn {
    BdnRun run;
    std::vector<bdn::TimedEvent> events;  // in time order
    std::int32_t eventCount = 0;          // in the file, shown or not
};

// Reads the file and plans its events, saying so on the console: the
// progress lines, the warnings about events set aside or changed, or the
// error that ends the run (nothing then).
std::optional<LoadedBdn> loadBdn(const std::string& path, std::string_view directory,
                                 const std::vector<std::pair<std::string, std::string>>& options, Console& console);

// Every planned event through the pipeline on `threads` threads, committed
// in time order, stopping as convertSubtitles does.
SubtitlesOutcome convertEvents(const LoadedBdn& bdn, ByteSink& output, Console& console, int threads,
                               std::stop_token interrupt = {});

}  // namespace kolvar
