// The command line of kolvar-inspect.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspect/inspection.h"

namespace kolvar::inspect {

struct CommandLine {
    enum class Action { Inspect, Help, Version };
    Action action = Action::Inspect;
    std::string streamPath;
    std::string pngDirectory;  // empty: no pictures
    std::string sheetPath;     // empty: no sheet
    bool json = false;
    bool everyFinding = false;  // --all: no grouping of repeated findings
    std::string againstPath;   // empty: no comparison with a source
    InspectOptions inspect;
};

inline constexpr const char* kUsage =
    "Usage: kolvar-inspect FILE.sup [--png DIR] [--sheet FILE.png] [--json] [--all] [--video WxH]\n"
    "                      [--colours auto|kolvar|bt601|bt709] [--against FILE.xml]\n";

// The usage, what the program does, and every option on a line of its own.
std::string helpText();

// The parsed command line, or the reason it cannot be used in error. Help
// and version are answered whatever else the line holds after them.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);

}  // namespace kolvar::inspect
