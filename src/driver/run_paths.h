// The run's paths, derived from the program's own path and the script path.
#pragma once

#include <string_view>

#include "platform/fixed_text.h"
#include "platform/paths.h"
#include "script/script.h"

namespace kolvar {

using RunPathText = FixedText<kPathCapacity>;
inline constexpr std::size_t kMaxRunPathLength = RunPathText::kMaxLength;

struct RunPaths {
    RunPathText programDir;
    RunPathText scriptPath;
    RunPathText scriptDir;
    FixedText<kNameTextCapacity> scriptBaseName;
    RunPathText outputPath;
};

enum class RunPathsStatus {
    Derived,
    ProgramPathTooLong,  // the program's directory would not fit its field
    ScriptPathTooLong,   // the script path, its base name or the output path would not fit
};

// Fills every path of the run: the directories end with their separator
// (or are empty), the output is the script's directory and base name with
// ".sup". Says which path would not fit its field; nothing is cut, and
// nothing is filled then.
RunPathsStatus deriveRunPaths(std::string_view programPath, std::string_view scriptPath, RunPaths& paths);

}  // namespace kolvar
