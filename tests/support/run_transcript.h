// A whole run in-process with a recording console: what it said, where,
// and how it paused.
#pragma once

#include <string>
#include <vector>

#include "driver/run.h"

namespace kolvar::test {

// The banner every run but --version begins with.
inline const std::string kBanner =
    "==============================================\n"
    "kolvar " KOLVAR_VERSION "\n"
    "Converts a subtitle script with PNG pictures into a Blu-ray PGS (.sup) stream\n"
    "==============================================\n"
    "\n";

struct Transcript {
    int exitCode;
    std::string out;
    std::string err;
    std::vector<std::string> pauses;  // as RecordingConsole::pauses gives them
};

// Runs the program with these arguments after its name. The working
// directory stays as it is (the environment enters no directory).
Transcript runInProcess(std::vector<std::string> args, const RunEnvironment& environment = {});

}  // namespace kolvar::test
