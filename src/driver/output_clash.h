// An output path that names one of the run's own inputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/script.h"

namespace kolvar {

// A file the run reads: its input (subtitle 0) or a subtitle's picture.
struct RunInput {
    std::string path;
    std::int32_t subtitle = 0;
};

// The input file and every picture its entries name, in script order, as
// the run will decode them.
std::vector<RunInput> scriptInputs(const std::string& scriptPath, const SubtitleTable& table,
                                   const ScriptSettings& settings, std::string_view scriptDir);

// The error line when the output is one of the inputs (the same file, by
// device and inode, whatever its name), or nothing. Prints nothing.
std::string outputClash(const std::string& outputPath, const std::vector<RunInput>& inputs);

}  // namespace kolvar
