/*
 * Parses the arguments of kolvar-inspect and builds its help text from one table, kOptions. Each
 * entry holds an option's name, an optional value name, its help, the error for an unusable value
 * and a function that stores the value into a CommandLine. parseCommandLine looks up each argument
 * in the table and helpText lists the same entries, so the two stay in step. Help and version end
 * parsing at once, and an argument that names no option and does not start with "--" becomes the
 * stream path.
 */
#include "inspect/options.h"

#include <algorithm>
#include <charconv>

namespace kolvar::inspect {

namespace {

// --help pads option names and their values to one column.
constexpr std::size_t kHelpColumn = 20;
// PGS sizes are 16-bit fields.
constexpr int kMaxVideoSide = 65535;

bool parseSide(std::string_view text, std::int32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a whole decimal number from 1 to 65535 passes: "1920" does, while "1920px", "0", "-5"
    // and "70000" fail.
    return ec == std::errc{} && end == text.data() + text.size() && value > 0 && value <= kMaxVideoSide;
}

bool parseVideoSize(const std::string& text, InspectOptions& options) {
    // Splits at the first 'x': "1920x1080" gives 1920 and 1080, and "1920x" fails because an empty
    // side does not parse.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string_view view(text);
    return parseSide(view.substr(0, x), options.videoWidth) && parseSide(view.substr(x + 1), options.videoHeight);
}

// Each option applies its value to the command line; false when the value
// is not usable.
using ApplyOption = bool (*)(const std::string& value, CommandLine& line);

struct OptionSpec {
    const char* name;
    const char* valueName;  // nullptr: the option takes no value
    const char* help;
    const char* wants;  // the error for a value that is not usable
    ApplyOption apply;
};

// Every option, in the order --help lists them. One more option is one
// more entry.
constexpr OptionSpec kOptions[] = {
    {"--json", nullptr, "print the report as JSON Lines", "",
     [](const std::string&, CommandLine& line) { return line.json = true; }},
    {"--all", nullptr, "list each finding (repeats of a rule are one line by default)", "",
     [](const std::string&, CommandLine& line) { return line.everyFinding = true; }},
    {"--png", "DIR", "write each picture shown as DIR/0001.png, 0002.png, ...", "",
     [](const std::string& value, CommandLine& line) {
         line.pngDirectory = value;
         return true;
     }},
    {"--sheet", "FILE.png", "write one overview picture of them all", "",
     [](const std::string& value, CommandLine& line) {
         line.sheetPath = value;
         return true;
     }},
    {"--video", "WxH", "check positions against this video size",
     "--video wants WIDTHxHEIGHT, for example 1920x1080",
     [](const std::string& value, CommandLine& line) { return parseVideoSize(value, line.inspect); }},
    {"--colours", "NAME", "palette to RGB: auto (default), bt601, bt709 or kolvar",
     "--colours wants auto, kolvar, bt601 or bt709",
     [](const std::string& value, CommandLine& line) {
         const auto conversion = colourConversionNamed(value);
         // An unknown name leaves the colours as they were and returns false, so the parser
         // reports this option's wants text.
         if (conversion) line.inspect.colours = *conversion;
         return conversion.has_value();
     }},
    {"--against", "FILE.xml", "check every subtitle against the BDN file or script it was made from", "",
     [](const std::string& value, CommandLine& line) {
         line.againstPath = value;
         return true;
     }},
};

const OptionSpec* optionNamed(const std::string& name) {
    for (const OptionSpec& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// Help and version, which need nothing else on the line.
std::optional<CommandLine::Action> answerOnlyAction(const std::string& argument) {
    if (argument == "-h" || argument == "--help") return CommandLine::Action::Help;
    if (argument == "--version") return CommandLine::Action::Version;
    return std::nullopt;
}

}  // namespace

std::string helpText() {
    std::string text = kUsage;
    text += "Reads a PGS subtitle stream (.sup), reports each display set and what is wrong\n"
            "with it, and draws its pictures.\n\n";
    auto addLine = [&text](std::string left, const char* help) {
        // Pads to 20 columns, but always leaves at least one space after a longer name.
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        text += "  " + left + help + "\n";
    };
    for (const OptionSpec& option : kOptions)
        addLine(option.valueName ? std::string(option.name) + " " + option.valueName : option.name, option.help);
    addLine("-h, --help", "print this help and exit");
    addLine("--version", "print the version and exit");
    text += "\nExit status: 0 when the stream has no error (warnings and notes allowed),\n"
            "1 when it has errors, 2 when it could not be inspected.\n";
    return text;
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        // Nothing after -h, --help or --version is read; an earlier bad argument has already ended
        // parsing.
        if (const auto action = answerOnlyAction(argument)) {
            line.action = *action;
            return line;
        }
        const OptionSpec* option = optionNamed(argument);
        if (option == nullptr) {
            // A second bare argument or an unknown "--" word is an error, while a single-dash word
            // such as "-x" is taken as the stream path.
            if (argument.rfind("--", 0) == 0 || !line.streamPath.empty()) {
                error = "unexpected argument " + argument;
                return std::nullopt;
            }
            line.streamPath = argument;
            continue;
        }
        std::string value;
        if (option->valueName != nullptr) {
            // The next argument is the value whatever it looks like, so "--png --json" makes
            // "--json" the folder.
            if (k + 1 >= arguments.size()) {
                error = argument + " wants a value";
                return std::nullopt;
            }
            value = arguments[++k];
        }
        if (!option->apply(value, line)) {
            // The options whose apply always succeeds have an empty wants text, which is never
            // shown.
            error = option->wants;
            return std::nullopt;
        }
    }
    // Checked after the loop, so the stream path may come anywhere among the options.
    if (line.streamPath.empty()) {
        error = "no stream given";
        return std::nullopt;
    }
    return line;
}

}  // namespace kolvar::inspect
