// Decoding the options a script's root element asks for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/script.h"

namespace kolvar {

// An option whose text is none of the values it takes.
struct UnknownOptionValue {
    std::string_view name;  // "timing", "colours", "objects", "reduce" or "layout"
    std::string text;
};

// What decoding the options found: every option understood, or the ones
// that were not, in the order of the attributes' table.
struct OptionsDecoding {
    std::vector<UnknownOptionValue> unknown;
    bool understood() const { return unknown.empty(); }
};

// Fills settings.options from the option texts. An absent or empty text
// keeps the classic behaviour; an option whose text is not one of its
// values keeps it too and is reported. Prints nothing.
[[nodiscard]] OptionsDecoding decodeOptions(ScriptSettings& settings);

// The error lines for the options that were not understood, one each,
// naming the values the option does take.
std::string unknownOptionLines(const OptionsDecoding& decoding);

// Under the compliant layout palettes are limited range: colours that were
// not given become auto, and classic colours contradict the layout.
// coloursGiven: a colours value was named (by the script or a command line).
// The error line for the contradiction, or nothing. Prints nothing.
std::string settleLayoutColours(ScriptOptions& options, bool coloursGiven);

// The same options by name ("timing", "colours", "objects", "reduce",
// "layout"), for a command line. True when name is an option and text one
// of its values; options is set then.
bool isOptionName(std::string_view name);
bool setOption(std::string_view name, std::string_view text, ScriptOptions& options);
// The values the option takes, as "\"classic\" or \"exact\""; empty for no option.
std::string optionValues(std::string_view name);
// The root attribute's text of the option, so that a value from elsewhere
// can stand in for the script's own; null for no option.
FixedText<kValueTextCapacity>* optionText(ScriptSettings& settings, std::string_view name);

}  // namespace kolvar
