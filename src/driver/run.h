// The program's entry: one conversion run from the command line to the end.
#pragma once

#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/cpus.h"
#include "platform/interrupt.h"

namespace kolvar {

// What a run takes from its surroundings besides the arguments.
struct RunEnvironment {
    const char* threadsVariable = nullptr;  // KOLVAR_THREADS; null when unset
    int onlineCpus = onlineCpuCount();
    // A stop asked for from outside (a signal); null: nobody can ask.
    const InterruptSource* interrupt = nullptr;
    // Called with the program's own directory (the directory part of
    // argv[0], empty for a bare name) once every path of a script's run is
    // absolute, just before the script is read: the program changes into
    // it there (main passes changeDirectory). Empty leaves the working
    // directory alone, as tests and other in-process callers want.
    std::function<bool(const std::string& directory)> enterProgramDirectory = nullptr;
};

// Runs the whole conversion for the given argument vector and returns the
// exit code. Everything the run says, waits and pauses goes to the console.
// An interrupt ends the run at its next safe point with 128 + the signal
// number; the output is then left as it was, unless it was already whole
// in its place.
int runKolvar(int argc, const char* const* argv, Console& console, const RunEnvironment& environment = {});

}  // namespace kolvar
