// The program's entry: one conversion run from the command line to the end.
#pragma once

#include "platform/console.h"

namespace kolvar {

// Runs the whole conversion for the given argument vector and returns the
// exit code. Everything the run says, waits and pauses goes to the console.
int runKolvar(int argc, const char* const* argv, Console& console);

}  // namespace kolvar
