// The program's entry: one conversion run from the command line to the end.
#pragma once

#include "platform/console.h"
#include "platform/cpus.h"

namespace kolvar {

// What a run takes from its surroundings besides the arguments.
struct RunEnvironment {
    const char* threadsVariable = nullptr;  // KOLVAR_THREADS; null when unset
    int onlineCpus = onlineCpuCount();
};

// Runs the whole conversion for the given argument vector and returns the
// exit code. Everything the run says, waits and pauses goes to the console.
int runKolvar(int argc, const char* const* argv, Console& console, const RunEnvironment& environment = {});

}  // namespace kolvar
