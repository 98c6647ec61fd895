#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "driver/run_paths.h"
#include "driver/subtitle_run.h"
#include "driver/thread_count.h"
#include "driver/warnings.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "script/entry_decoding.h"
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

// The conversion proper, once the arguments are known to be usable. An
// interrupt ends it early with any code; the caller reports it.
int convertScript(const RunPaths& paths, int threads, Console& console, std::stop_token interrupt,
                  OutputProgress& progress) {
    changeDirectory(std::string(paths.programDir.view()));

    ScriptSettings settings;
    auto table = std::make_unique<SubtitleTable>();
    if (!loadScript(paths.scriptPath.c_str(), settings, *table, console)) return 1;
    decodeSettings(settings);
    // An option the run does not understand ends it before the output is
    // touched: a stream made some other way than asked would pass unseen.
    if (const std::string unknown = decodeOptions(settings); !unknown.empty()) {
        console.out(unknown);
        return 1;
    }
    if (interrupt.stop_requested()) return 1;

    // The stream goes to a temporary file that replaces the output only
    // when the run has succeeded: a failed or interrupted run leaves the
    // previous stream as it was, never a truncated one.
    WholeFileOutput output;
    if (!output.open(paths.outputPath.c_str())) {
        printOut(console, "Error: the sup file \"%s\" could not be opened\n", paths.outputPath.c_str());
        console.keyPause();
        return 1;  // no stream: the run failed, whatever the message's tone
    }

    const SubtitlesOutcome subtitles =
        convertSubtitles(*table, settings, paths.scriptDir.view(), output, console, threads, interrupt);
    if (subtitles.interrupted || interrupt.stop_requested()) return 1;
    const std::int32_t included = subtitles.included;
    // A script with subtitles that gave none of them has failed, though
    // the run went to its end; an empty script has done all it asked. A
    // failed run leaves no stream that a build tool would take as made.
    const bool failed = table->entryCount() > 0 && included == 0;
    if (failed) output.discard();
    if (!subtitles.written || (!failed && !output.commit())) {
        output.discard();
        printOut(console, "Error: the sup file \"%s\" could not be written\n", paths.outputPath.c_str());
        console.keyPause();
        return 1;
    }
    progress.inPlace = !failed;
    const std::string skipped = skippedCountWarning(table->entryCount() - included, table->entryCount());
    if (!skipped.empty()) console.err(skipped);
    console.out("Complete !\n");
    console.waitMs(kPauseMs);
    return failed ? 1 : 0;
}

int runSteps(int argc, const char* const* argv, Console& console, const RunEnvironment& environment,
             std::stop_token interrupt, OutputProgress& progress) {
    printBanner(console);
    console.waitMs(kPauseMs);
    if (interrupt.stop_requested()) return 1;

    const std::string_view programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (argc != 2) {
        console.out("usage: kolvar.exe src.xml\n");
        console.waitMs(kPauseMs);
        return 1;
    }
    const std::string_view argument = argv[1];
    if (argument == "-h" || argument == "--help") {
        printHelp(console);
        console.keyPause();
        return 0;
    }

    // The script path means what it means to every other program: it is
    // taken against the directory the program was started in, before the
    // run changes into its own directory.
    const std::string scriptPath = absolutePath(argument);
    auto paths = std::make_unique<RunPaths>();
    const RunPathsStatus status = deriveRunPaths(programPath, scriptPath, *paths);
    if (status != RunPathsStatus::Derived) {
        const std::string_view tooLong =
            status == RunPathsStatus::ProgramPathTooLong ? programPath : std::string_view(scriptPath);
        printOut(console, "Error: the path \"%.*s\" is too long (at most %zu characters)\n",
                 static_cast<int>(tooLong.size()), tooLong.data(), kMaxRunPathLength);
        return 1;
    }
    progress.path = paths->outputPath.c_str();
    // Checked before the script is read, so a bad setting leaves every file alone.
    const ThreadChoice threads = chooseThreadCount(environment.threadsVariable, environment.onlineCpus);
    if (!threads.error.empty()) {
        console.out(threads.error);
        return 1;
    }
    return convertScript(*paths, threads.threads, console, interrupt, progress);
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
