/*
 * Maps the root element's five option texts to the ScriptOptions enums, with one table of spelling
 * and value pairs per option. decodeOptions reads the texts the reader stored into
 * settings.options and collects each text that matches no value. unknownOptionLines turns that
 * collection into error lines, and it uses optionValues to list what the option accepts.
 * withOption sends an option name to its table and field, so isOptionName, setOption and
 * optionValues share one name lookup. settleLayoutColours reads layout and colours as they stand,
 * so it checks the final values only when it runs after every source of them is applied.
 */
#include "script/script_options.h"

#include <array>
#include <string_view>
#include <utility>

namespace kolvar {

namespace {

// Lookups compare the whole text exactly, so case counts: "Classic" matches no value of any table.
template <typename Option, std::size_t Count>
using ValueNames = std::array<std::pair<std::string_view, Option>, Count>;

// Each table lists the classic value first, which is also the field's default in ScriptOptions;
// valueList quotes the values in this order.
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
constexpr ValueNames<LayoutOption, 2> kLayoutValues{{
    {"classic", LayoutOption::Classic},
    {"compliant", LayoutOption::Compliant},
}};

// "a", "b" or "c": the values an option takes, quoted as a script writes them.
template <typename Option, std::size_t Count>
std::string valueList(const ValueNames<Option, Count>& values) {
    std::string list;
    for (std::size_t k = 0; k < Count; ++k) {
        // Separators for Count 4: ", " at k=1 and k=2, then " or " at k=3, since 3 + 1 == 4. That
        // gives "a", "b", "c" or "d"; with Count 2 the only separator is " or ".
        if (k > 0) list += k + 1 == Count ? " or " : ", ";
        list += '"';
        list += values[k].first;
        list += '"';
    }
    return list;
}

// Stops at the first match. On no match option keeps its value, which is how an unknown text
// leaves the classic default in place; an empty text matches no name.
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

// Sets option from its text; false when the text is no value of it.
template <typename Option, std::size_t Count>
bool decodeOption(std::string_view text, const ValueNames<Option, Count>& values, Option& option) {
    // An empty text counts as decoded and leaves option untouched, so an absent attribute is not
    // reported as unknown.
    return text.empty() || setFrom(values, text, option);
}

// Calls use with the option's value table and its field, for the option
// called name; false for no option.
template <typename Use>
bool withOption(std::string_view name, ScriptOptions& options, Use use) {
    // The comma operator runs use and then yields true, discarding what use returns; callers get
    // results out of use through its captures.
    if (name == "timing") return use(kTimingValues, options.timing), true;
    if (name == "colours") return use(kColoursValues, options.colours), true;
    if (name == "objects") return use(kObjectsValues, options.objects), true;
    if (name == "reduce") return use(kReduceValues, options.reduce), true;
    if (name == "layout") return use(kLayoutValues, options.layout), true;
    return false;
}

}  // namespace

// The local ScriptOptions only gives withOption a field to bind; the do-nothing lambda turns the
// call into a pure name test.
bool isOptionName(std::string_view name) {
    ScriptOptions options;
    return withOption(name, options, [](const auto&, auto&) {});
}

// set stays false both for an unknown name, where use never runs, and for a text that is no value.
// Unlike decodeOptions, an empty text is refused here.
bool setOption(std::string_view name, std::string_view text, ScriptOptions& options) {
    bool set = false;
    withOption(name, options, [&](const auto& values, auto& option) { set = setFrom(values, text, option); });
    return set;
}

// list stays empty for an unknown name, because use never runs.
std::string optionValues(std::string_view name) {
    ScriptOptions options;
    std::string list;
    withOption(name, options, [&](const auto& values, auto&) { list = valueList(values); });
    return list;
}

// The returned pointer points into settings, so it is valid only while settings lives.
FixedText<kValueTextCapacity>* optionText(ScriptSettings& settings, std::string_view name) {
    if (name == "timing") return &settings.timing;
    if (name == "colours") return &settings.colours;
    if (name == "objects") return &settings.objects;
    if (name == "reduce") return &settings.reduce;
    if (name == "layout") return &settings.layout;
    return nullptr;
}

// Each option is decoded on its own, so an unknown value in one does not stop the others; entries
// in unknown follow these calls' order. name views a string literal and stays valid; text is
// copied out of the FixedText.
OptionsDecoding decodeOptions(ScriptSettings& settings) {
    ScriptOptions& options = settings.options;
    OptionsDecoding decoding;
    const auto decode = [&](std::string_view name, const auto& text, const auto& values, auto& option) {
        if (!decodeOption(text.view(), values, option)) decoding.unknown.push_back({name, std::string(text.view())});
    };
    decode("timing", settings.timing, kTimingValues, options.timing);
    decode("colours", settings.colours, kColoursValues, options.colours);
    decode("objects", settings.objects, kObjectsValues, options.objects);
    decode("reduce", settings.reduce, kReduceValues, options.reduce);
    decode("layout", settings.layout, kLayoutValues, options.layout);
    return decoding;
}

// Cases: classic layout, no change; compliant layout with no colours given, Auto; compliant with
// bt601, bt709 or auto, kept; compliant with classic given, the error line with options unchanged.
// Classic is also the default, so only coloursGiven tells an explicit "classic" from none.
std::string settleLayoutColours(ScriptOptions& options, bool coloursGiven) {
    if (options.layout != LayoutOption::Compliant) return {};
    if (!coloursGiven) {
        options.colours = ColoursOption::Auto;
        return {};
    }
    if (options.colours != ColoursOption::Classic) return {};
    return "Error: colours \"classic\" contradicts layout \"compliant\": the compliant layout needs limited-range "
           "palettes, and classic colours are full range; choose colours \"auto\", \"bt601\" or \"bt709\", or "
           "layout \"classic\"\n";
}

// For timing="fast" the line reads: Error: timing="fast" in the kolvar tag is not known; timing
// can be "classic" or "exact".
std::string unknownOptionLines(const OptionsDecoding& decoding) {
    std::string lines;
    for (const UnknownOptionValue& unknown : decoding.unknown) {
        lines.append("Error: ").append(unknown.name).append("=\"").append(unknown.text);
        lines.append("\" in the kolvar tag is not known; ");
        lines.append(unknown.name).append(" can be ").append(optionValues(unknown.name)).append("\n");
    }
    return lines;
}

}  // namespace kolvar
