// The program's entry: one conversion run from the command line to the end.
#pragma once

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
};

// Runs the whole conversion for the given argument vector and returns the
// exit code. Everything the run says, waits and pauses goes to the console.
// An interrupt ends the run at its next safe point with 128 + the signal
// number; the output is then left as it was, unless it was already whole
// in its place.
int runKolvar(int argc, const char* const* argv, Console& console, const RunEnvironment& environment = {});

}  // namespace kolvar
