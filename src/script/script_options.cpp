#include "script/script_options.h"

#include <array>
#include <string_view>
#include <utility>

namespace kolvar {

namespace {

template <typename Option, std::size_t Count>
using ValueNames = std::array<std::pair<std::string_view, Option>, Count>;

constexpr ValueNames<TimingOption, 2> kTimingValues{{
    {"classic", TimingOption::Classic},
    {"exact", TimingOption::Exact},
}};
constexpr ValueNames<ColoursOption, 4> kColoursValues{{
    {"classic", ColoursOption::Classic},
    {"bt601", ColoursOption::Bt601},
    {"bt709", ColoursOption::Bt709},
    {"auto", ColoursOption::Auto},
}};
constexpr ValueNames<ObjectsOption, 2> kObjectsValues{{
    {"classic", ObjectsOption::Classic},
    {"split", ObjectsOption::Split},
}};
constexpr ValueNames<ReduceOption, 2> kReduceValues{{
    {"classic", ReduceOption::Classic},
    {"always", ReduceOption::Always},
}};

// "a", "b" or "c": the values an option takes, quoted as a script writes them.
template <typename Option, std::size_t Count>
std::string valueList(const ValueNames<Option, Count>& values) {
    std::string list;
    for (std::size_t k = 0; k < Count; ++k) {
        if (k > 0) list += k + 1 == Count ? " or " : ", ";
        list += '"';
        list += values[k].first;
        list += '"';
    }
    return list;
}

template <typename Option, std::size_t Count>
bool setFrom(const ValueNames<Option, Count>& values, std::string_view text, Option& option) {
    for (const auto& [name, value] : values) {
        if (text == name) {
            option = value;
            return true;
        }
    }
    return false;
}

// Sets option from its text; the error line when the text is no value of it.
template <typename Option, std::size_t Count>
std::string decodeOption(std::string_view attribute, std::string_view text, const ValueNames<Option, Count>& values,
                         Option& option) {
    if (text.empty() || setFrom(values, text, option)) return {};
    std::string line = "Error: ";
    line.append(attribute).append("=\"").append(text).append("\" in the kolvar tag is not known; ");
    line.append(attribute).append(" can be ").append(valueList(values)).append("\n");
    return line;
}

// Calls use with the option's value table and its field, for the option
// called name; false for no option.
template <typename Use>
bool withOption(std::string_view name, ScriptOptions& options, Use use) {
    if (name == "timing") return use(kTimingValues, options.timing), true;
    if (name == "colours") return use(kColoursValues, options.colours), true;
    if (name == "objects") return use(kObjectsValues, options.objects), true;
    if (name == "reduce") return use(kReduceValues, options.reduce), true;
    return false;
}

}  // namespace

bool isOptionName(std::string_view name) {
    ScriptOptions options;
    return withOption(name, options, [](const auto&, auto&) {});
}

bool setOption(std::string_view name, std::string_view text, ScriptOptions& options) {
    bool set = false;
    withOption(name, options, [&](const auto& values, auto& option) { set = setFrom(values, text, option); });
    return set;
}

std::string optionValues(std::string_view name) {
    ScriptOptions options;
    std::string list;
    withOption(name, options, [&](const auto& values, auto&) { list = valueList(values); });
    return list;
}

FixedText<kValueTextCapacity>* optionText(ScriptSettings& settings, std::string_view name) {
    if (name == "timing") return &settings.timing;
    if (name == "colours") return &settings.colours;
    if (name == "objects") return &settings.objects;
    if (name == "reduce") return &settings.reduce;
    return nullptr;
}

std::string decodeOptions(ScriptSettings& settings) {
    ScriptOptions& options = settings.options;
    std::string errors;
    errors += decodeOption("timing", settings.timing.view(), kTimingValues, options.timing);
    errors += decodeOption("colours", settings.colours.view(), kColoursValues, options.colours);
    errors += decodeOption("objects", settings.objects.view(), kObjectsValues, options.objects);
    errors += decodeOption("reduce", settings.reduce.view(), kReduceValues, options.reduce);
    return errors;
}

}  // namespace kolvar
