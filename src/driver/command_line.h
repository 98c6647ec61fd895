// The command line: one argument keeps its old meaning (the help switch or
// the input path, whatever it looks like); with more, options are read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace kolvar {

struct CommandLine {
    enum class Action {
        Usage,     // no input, or more than one: the usage line
        Help,      // -h
        LongHelp,  // --help: the help and the command line's options
        Version,   // --version among other arguments
        Refused,   // an unknown option or a value it does not take: error says which
        Convert,
    };
    Action action = Action::Usage;
    std::string input;
    std::string output;  // -o; empty: beside the input
    // Options that stand in for the input's own, by their script name
    // ("timing", ...), in command-line order.
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;  // the "Error: " line when refused
};

// Reads the arguments after the program's own path.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The lines --help adds to the help: the command line's options and the
// inputs accepted, one line each.
void printCommandLineHelp(Console& console);

}  // namespace kolvar
