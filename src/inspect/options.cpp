#include "inspect/options.h"

#include <charconv>

namespace kolvar::inspect {

namespace {

// PGS sizes are 16-bit fields.
constexpr int kMaxVideoSide = 65535;

bool parseSide(std::string_view text, std::int32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value > 0 && value <= kMaxVideoSide;
}

bool parseVideoSize(const std::string& text, InspectOptions& options) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string_view view(text);
    return parseSide(view.substr(0, x), options.videoWidth) && parseSide(view.substr(x + 1), options.videoHeight);
}

// Applies one option that takes a value; false with error set when the
// value is not usable.
bool applyValueOption(const std::string& name, const std::string& value, CommandLine& line, std::string& error) {
    if (name == "--png") {
        line.pngDirectory = value;
    } else if (name == "--sheet") {
        line.sheetPath = value;
    } else if (name == "--video") {
        if (!parseVideoSize(value, line.inspect)) error = "--video wants WIDTHxHEIGHT, for example 1920x1080";
    } else if (name == "--colours") {
        const auto conversion = colourConversionNamed(value);
        if (conversion)
            line.inspect.colours = *conversion;
        else
            error = "--colours wants kolvar, bt601 or bt709";
    }
    return error.empty();
}

bool takesValue(const std::string& name) {
    return name == "--png" || name == "--sheet" || name == "--video" || name == "--colours";
}

}  // namespace

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        if (argument == "--json") {
            line.json = true;
        } else if (takesValue(argument)) {
            if (k + 1 >= arguments.size()) {
                error = argument + " wants a value";
                return std::nullopt;
            }
            if (!applyValueOption(argument, arguments[++k], line, error)) return std::nullopt;
        } else if (argument.rfind("--", 0) == 0 || !line.streamPath.empty()) {
            error = "unexpected argument " + argument;
            return std::nullopt;
        } else {
            line.streamPath = argument;
        }
    }
    if (line.streamPath.empty()) {
        error = "no stream given";
        return std::nullopt;
    }
    return line;
}

}  // namespace kolvar::inspect
