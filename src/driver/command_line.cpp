/*
 * Parses the program's arguments into a CommandLine. A single argument keeps its whole meaning,
 * either as a help switch or as an input path; two or more go through the option table.
 * kOptionRows drives recognising a flag, mapping it to its script option name, and the help lines.
 * A value is tried on a throwaway ScriptOptions, so a bad one is refused at once with the accepted
 * values listed. Only the name and value pair is kept, for the run to apply later. Parsing stops
 * at the first help, version or refusal.
 */
#include "driver/command_line.h"

#include <array>
#include <string_view>

#include "script/script_options.h"

namespace kolvar {

namespace {

// One option of the command line. An option that stands in for a script's
// root attribute names it, and takes the attribute's values.
struct OptionRow {
    // As typed, dashes included.
    std::string_view flag;
    std::string_view scriptOption;  // empty for -o
    std::string_view help;
};

// Rows print in this order in the help.
constexpr std::array<OptionRow, 6> kOptionRows{{
    {"-o", "", "-o FILE          write the stream to FILE (default: the input's name with .sup, beside it)"},
    {"--timing", "timing", "--timing VALUE   classic or exact: how times become the stream's 90 kHz ticks"},
    {"--colours", "colours",
     "--colours VALUE  classic, bt601, bt709 or auto: how colours become palette entries"},
    {"--objects", "objects",
     "--objects VALUE  classic or split: whether a picture's code may go on over several object segments"},
    {"--reduce", "reduce",
     "--reduce VALUE   classic or always: when a picture with too many colours is reduced"},
    {"--layout", "layout",
     "--layout VALUE   classic or compliant: today's stream, or one that keeps the players' decoding rules"},
}};

// A linear search; nullptr for a flag not in the table.
const OptionRow* findRow(std::string_view flag) {
    for (const OptionRow& row : kOptionRows)
        if (row.flag == flag) return &row;
    return nullptr;
}

// Only the action and the error are set; every other field keeps its default.
CommandLine refused(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::Refused;
    line.error = std::move(error);
    return line;
}

// Wraps the text in double quotes without escaping, so --x gives "--x".
std::string quoted(std::string_view text) {
    std::string result(1, '"');
    result.append(text).append(1, '"');
    return result;
}

// Options and one input, in any order; "--" ends the options, and
// "--name=value" is "--name value".
CommandLine parseOptions(int argc, const char* const* argv) {
    CommandLine line;
    std::vector<std::string_view> inputs;
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        // A null entry becomes an empty argument and so counts as an input.
        std::string_view argument = argv[k] != nullptr ? argv[k] : "";
        // An argument shorter than two characters or not starting with '-' is an input, so a lone
        // "-" is one. After "--", even "-h" is an input.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version return at once; options already read are dropped, and later arguments
        // are not looked at.
        if (argument == "-h") return CommandLine{CommandLine::Action::Help, {}, {}, {}, {}};
        if (argument == "--help") return CommandLine{CommandLine::Action::LongHelp, {}, {}, {}, {}};
        if (argument == "--version") return CommandLine{CommandLine::Action::Version, {}, {}, {}, {}};
        std::string_view value;
        bool hasValue = false;
        // Only the double-dash forms split on '=': "--timing=exact" gives flag --timing and value
        // exact, while "-o=x" stays whole and is refused as unknown.
        if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != argument.npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
            hasValue = true;
        }
        const OptionRow* row = findRow(argument);
        if (row == nullptr) return refused("Error: unknown option " + quoted(argument) + "\n");
        if (!hasValue) {
            // The next argument is taken as the value even when it starts with '-': "-o --help"
            // writes to a file named --help.
            if (k + 1 >= argc) return refused("Error: the option " + quoted(argument) + " needs a value\n");
            value = argv[++k];
        }
        // Only -o has no script name; a later -o replaces an earlier one.
        if (row->scriptOption.empty()) {
            line.output = value;
            continue;
        }
        // The filled options are thrown away: only whether the value is accepted matters here.
        ScriptOptions check;
        if (!setOption(row->scriptOption, value, check))
            return refused("Error: " + std::string(argument) + " " + quoted(value) + " is not known; " +
                           std::string(argument) + " can be " + optionValues(row->scriptOption) + "\n");
        line.options.emplace_back(row->scriptOption, value);
    }
    // Zero inputs or several give the usage line, even when every option was good.
    if (inputs.size() != 1) return CommandLine{};
    line.action = CommandLine::Action::Convert;
    line.input = inputs.front();
    return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    // Two arguments or more go through the option table. With exactly one, only -h and --help are
    // switches: "kolvar --version" converts a file named --version, while "kolvar --version x"
    // prints the version.
    if (argc > 2) return parseOptions(argc, argv);
    if (argc < 2) return CommandLine{};
    const std::string_view argument = argv[1] != nullptr ? argv[1] : "";
    if (argument == "-h") return CommandLine{CommandLine::Action::Help, {}, {}, {}, {}};
    if (argument == "--help") return CommandLine{CommandLine::Action::LongHelp, {}, {}, {}, {}};
    CommandLine line;
    line.action = CommandLine::Action::Convert;
    line.input = argument;
    return line;
}

void printCommandLineHelp(Console& console) {
    console.out("Command line: kolvar [OPTIONS] FILE (options are read when more than one argument is given)\n");
    console.out("FILE             a kolvar script as above, or a BDN XML file (its first element is BDN)\n");
    for (const OptionRow& row : kOptionRows) {
        console.out(row.help);
        console.out("\n");
    }
    console.out("Options win over a script's root attributes. A BDN file takes exact, auto, split, always and\n");
    console.out("compliant; under the compliant layout colours default to auto, and classic colours are refused.\n");
    console.out("\n");
}

}  // namespace kolvar
