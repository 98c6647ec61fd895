#include "driver/run.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/bdn_event.h"
#include "driver/bdn_run.h"
#include "driver/command_line.h"
#include "driver/output_clash.h"
#include "driver/run_paths.h"
#include "driver/stream_limits.h"
#include "driver/subtitle_run.h"
#include "driver/thread_count.h"
#include "driver/warnings.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "script/entry_decoding.h"
#include "script/root_attributes.h"
#include "script/script_options.h"
#include "script/script_reader.h"

namespace kolvar {

namespace {

// Long enough to read the banner, a usage line or the closing line.
constexpr int kPauseMs = 3000;
// A program ended by a signal reports 128 + its number, as shells do.
constexpr int kSignalExitBase = 128;

// What became of the output, for the words an interrupt ends the run with.
struct OutputProgress {
    std::string path;      // empty until the run's paths are known
    bool inPlace = false;  // the new stream has replaced the output
};

void printBanner(Console& console) {
    console.out("==============================================\n");
    console.out("kolvar " KOLVAR_VERSION "\n");
    console.out("Converts a subtitle script with PNG pictures into a Blu-ray PGS (.sup) stream\n");
    console.out("==============================================\n");
    console.out("\n");
}

void printHelp(Console& console) {
    static constexpr const char* kLines[] = {
        "Syntax: kolvar <xmlfile> \n",
        "\n",
        "XML structure:\n",
        "\n",
        "FOR EXAMPLE\n",
        "<kolvar resolution=\"1920,1080\"defaultoffset=\"0,920\">\n",
        "    <subtitle starttime=\"00:00:54.384\" endtime=\"00:00:56.932\" image=\"/home/hoge/sub00000.png\" />\n",
        "    <subtitle starttime=\"00:00:59.837\" endtime=\"00:01:01.411\" offset=\"1000,50\" "
        "image=\"/home/hoge/sub00001.png\" />\n",
        "    <subtitle starttime=\"00:01:10.734\" endtime=\"00:01:12.638\" view=\"forced\" "
        "image=\"/home/hoge/sub00002.png\" />\n",
        "</kolvar>\n",
        "\n",
        "resolution:    Resolution of video stream\n",
        "defaultoffset: Default offset of subtitles. If the offset of subtitles is null, this value will set to the "
        "subtitle. (default=0,0)\n",
        "offset:        the position of subtitle on the display.\n",
        "view:          Subtitles will be forced to display if this property is \"forced\".\n",
    };
    for (const char* line : kLines) console.out(line);
    printOut(console, "image:         This image should have less than %d colors.\n", kMaxPaletteColours);
    console.out("\n");
}

// Writing over the input or a picture would destroy what the stream is
// made from, and the next run would read the stream as its input. True
// when the run ends here.
bool refuseOutputClash(const RunPaths& paths, const std::vector<RunInput>& inputs, Console& console) {
    const std::string clash = outputClash(paths.outputPath.c_str(), inputs);
    if (clash.empty()) return false;
    console.out(clash);
    console.keyPause();
    return true;
}

// The system's reason for a failed output, on standard error beside the
// error line standard output has always carried.
void warnOutputReason(const char* path, int error, Console& console) {
    if (error != 0) printErr(console, "Warning: the sup file \"%s\": %s\n", path, std::strerror(error));
}

// Opens the output, has convert write every subtitle to it, and ends the
// run the same way for every input. An interrupt ends it early with any
// code; the caller reports it.
int writeStream(const RunPaths& paths, std::int32_t subtitleCount, Console& console, std::stop_token interrupt,
                OutputProgress& progress, const std::function<SubtitlesOutcome(ByteSink&)>& convert) {
    if (interrupt.stop_requested()) return 1;
    // The stream goes to a temporary file that replaces the output only
    // when the run has succeeded: a failed or interrupted run leaves the
    // previous stream as it was, never a truncated one.
    WholeFileOutput output;
    if (!output.open(paths.outputPath.c_str())) {
        printOut(console, "Error: the sup file \"%s\" could not be opened\n", paths.outputPath.c_str());
        warnOutputReason(paths.outputPath.c_str(), output.error(), console);
        console.keyPause();
        return 1;  // no stream: the run failed, whatever the message's tone
    }

    const SubtitlesOutcome subtitles = convert(output);
    if (subtitles.interrupted || interrupt.stop_requested()) return 1;
    const std::int32_t included = subtitles.included;
    // An input with subtitles that gave none of them has failed, though
    // the run went to its end; an empty input has done all it asked. A
    // failed run leaves no stream that a build tool would take as made.
    const bool failed = subtitleCount > 0 && included == 0;
    if (failed) output.discard();
    if (!subtitles.written || (!failed && !output.commit())) {
        output.discard();
        printOut(console, "Error: the sup file \"%s\" could not be written\n", paths.outputPath.c_str());
        warnOutputReason(paths.outputPath.c_str(), output.error(), console);
        console.keyPause();
        return 1;
    }
    progress.inPlace = !failed;
    const std::string skipped = skippedCountWarning(subtitleCount - included, subtitleCount);
    if (!skipped.empty()) console.err(skipped);
    console.out("Complete !\n");
    console.waitMs(kPauseMs);
    return failed ? 1 : 0;
}

// The conversion proper, once the arguments are known to be usable.
int convertScript(const RunPaths& paths, const CommandLine& line, int threads, Console& console,
                  std::stop_token interrupt, OutputProgress& progress) {
    ScriptSettings settings;
    auto table = std::make_unique<SubtitleTable>();
    if (!loadScript(paths.scriptPath.c_str(), settings, *table, console)) return 1;
    for (const std::string& rootTag : settings.rootTags)
        if (const std::string unread = unreadRootAttributes(rootTag); !unread.empty()) console.err(unread);
    const SettingsReport settingsReport = decodeSettings(settings);
    if (const std::string size = settleVideoSize(settings, settingsReport); !size.empty()) console.err(size);
    // The command line wins over the root's attributes.
    for (const auto& [name, value] : line.options) optionText(settings, name)->assign(value);
    // An option the run does not understand ends it before the output is
    // touched: a stream made some other way than asked would pass unseen.
    if (const OptionsDecoding decoding = decodeOptions(settings); !decoding.understood()) {
        console.out(unknownOptionLines(decoding));
        return 1;
    }
    if (const std::string contradiction = settleLayoutColours(settings.options, !settings.colours.empty());
        !contradiction.empty()) {
        console.out(contradiction);
        return 1;
    }
    if (settings.options.layout == LayoutOption::Compliant) {
        if (const std::string refusal = compliantVideoRefusal(settings.videoWidth, settings.videoHeight);
            !refusal.empty()) {
            console.out(refusal);
            return 1;
        }
    }
    if (refuseOutputClash(paths, scriptInputs(paths.scriptPath.c_str(), *table, settings, paths.scriptDir.view()),
                          console))
        return 1;
    return writeStream(paths, table->entryCount(), console, interrupt, progress, [&](ByteSink& output) {
        return convertSubtitles(*table, settings, paths.scriptDir.view(), output, console, threads, interrupt);
    });
}

// A BDN file: modern defaults, and no waits or key pauses.
int convertBdnFile(const RunPaths& paths, const CommandLine& line, int threads, Console& console,
                   std::stop_token interrupt, OutputProgress& progress) {
    PauselessConsole pauseless(console);
    const auto bdn = loadBdn(paths.scriptPath.c_str(), paths.scriptDir.view(), line.options, pauseless);
    if (!bdn) return 1;
    std::vector<RunInput> inputs = {{paths.scriptPath.c_str(), 0}};
    for (const bdn::TimedEvent& event : bdn->events)
        for (const bdn::PlacedPicture& picture : event.pictures)
            inputs.push_back({picturePath(picture.fileName, bdn->run), event.number});
    if (refuseOutputClash(paths, inputs, pauseless)) return 1;
    return writeStream(paths, bdn->eventCount, pauseless, interrupt, progress, [&](ByteSink& output) {
        return convertEvents(*bdn, output, pauseless, threads, interrupt);
    });
}

void printUsage(Console& console) {
    console.out("usage: kolvar.exe src.xml\n");
    console.waitMs(kPauseMs);
}

int runSteps(int argc, const char* const* argv, Console& console, const RunEnvironment& environment,
             std::stop_token interrupt, OutputProgress& progress) {
    const CommandLine line = parseCommandLine(argc, argv);
    printBanner(console);
    // The input path means what it means to every other program: it is
    // taken against the directory the program was started in, before the
    // run changes into its own directory.
    const std::string inputPath = line.action == CommandLine::Action::Convert ? absolutePath(line.input) : "";
    const bool bdn = !inputPath.empty() && isBdnFile(inputPath.c_str());
    if (!bdn) console.waitMs(kPauseMs);
    if (interrupt.stop_requested()) return 1;

    const std::string_view programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    switch (line.action) {
        case CommandLine::Action::Usage:
            printUsage(console);
            return 1;
        case CommandLine::Action::Refused:
            console.out(line.error);
            printUsage(console);
            return 1;
        case CommandLine::Action::Version:
            console.out("kolvar " KOLVAR_VERSION "\n");
            return 0;
        case CommandLine::Action::Help:
        case CommandLine::Action::LongHelp:
            printHelp(console);
            if (line.action == CommandLine::Action::LongHelp) printCommandLineHelp(console);
            console.keyPause();
            return 0;
        case CommandLine::Action::Convert: break;
    }

    auto paths = std::make_unique<RunPaths>();
    const RunPathsStatus status = deriveRunPaths(programPath, inputPath, *paths);
    const std::string outputPath = line.output.empty() ? "" : absolutePath(line.output);
    if (status != RunPathsStatus::Derived || outputPath.size() > kMaxRunPathLength) {
        const std::string_view tooLong = status == RunPathsStatus::ProgramPathTooLong ? programPath
                                         : status == RunPathsStatus::ScriptPathTooLong
                                             ? std::string_view(inputPath)
                                             : std::string_view(outputPath);
        printOut(console, "Error: the path \"%.*s\" is too long (at most %zu characters)\n",
                 static_cast<int>(tooLong.size()), tooLong.data(), kMaxRunPathLength);
        return 1;
    }
    if (!outputPath.empty()) paths->outputPath.assign(outputPath);
    progress.path = paths->outputPath.c_str();
    // Checked before the input is read, so a bad setting leaves every file alone.
    const std::optional<int> threads = chooseThreadCount(environment.threadsVariable, environment.onlineCpus);
    if (!threads) {
        console.out(unusableThreadCountLine(environment.threadsVariable));
        return 1;
    }
    if (bdn) return convertBdnFile(*paths, line, *threads, console, interrupt, progress);
    // Every path of the run is absolute by now, so the change of directory
    // moves none of them.
    if (environment.enterProgramDirectory)
        environment.enterProgramDirectory(std::string(paths->programDir.view()));
    return convertScript(*paths, line, *threads, console, interrupt, progress);
}

}  // namespace

int runKolvar(int argc, const char* const* argv, Console& console, const RunEnvironment& environment) {
    // Asked by tools and package scripts: one line, no banner, no wait.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        console.out("kolvar " KOLVAR_VERSION "\n");
        return 0;
    }
    const InterruptSource* interrupt = environment.interrupt;
    OutputProgress progress;
    const int code =
        runSteps(argc, argv, console, environment, interrupt ? interrupt->token() : std::stop_token{}, progress);
    if (interrupt == nullptr || !interrupt->requested()) return code;
    // Once the new stream is in place the run has done its work, and
    // there is nothing to take back; the interrupt only cut the last wait.
    if (!progress.inPlace) {
        if (progress.path.empty())
            console.err("Error: interrupted\n");
        else
            printErr(console, "Error: interrupted; %s was left as it was\n", progress.path.c_str());
    }
    return kSignalExitBase + interrupt->signalNumber();
}

}  // namespace kolvar
