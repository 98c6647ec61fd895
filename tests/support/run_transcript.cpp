/*
 * Runs the program in-process with a recording console and packs its exit code, both output
 * streams and its pauses into a Transcript.
 */
#include "support/run_transcript.h"

#include "support/recording_console.h"

namespace kolvar::test {

Transcript runInProcess(std::vector<std::string> args, const RunEnvironment& environment) {
    args.insert(args.begin(), "kolvar");
    std::vector<const char*> argv;
    // These pointers borrow from args, which stays alive until runKolvar returns.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    RecordingConsole console;
    const int code = runKolvar(static_cast<int>(argv.size()), argv.data(), console, environment);
    return {code, console.outText(), console.errText(), console.pauses()};
}

}  // namespace kolvar::test
