// The run's paths, derived from the program's own path and the script path.
#pragma once

#include <string_view>

#include "platform/fixed_text.h"

namespace kolvar {

struct RunPaths {
    FixedText<1000> programDir;
    FixedText<1000> scriptPath;
    FixedText<1000> scriptDir;
    FixedText<256> scriptBaseName;
    FixedText<1000> outputPath;
};

// Fills every path of the run: the directories end with their separator
// (or are empty), the output is the script's directory and base name with
// ".sup". Returns the first path that would not fit its field, or an empty
// view when all fit (nothing is cut then).
std::string_view deriveRunPaths(std::string_view programPath, std::string_view scriptPath, RunPaths& paths);

}  // namespace kolvar
