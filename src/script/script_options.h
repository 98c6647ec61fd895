// Decoding the options a script's root element asks for.
#pragma once

#include <string>
#include <string_view>

#include "script/script.h"

namespace kolvar {

// Fills settings.options from the option texts. An absent or empty text
// keeps the classic behaviour. Returns the error lines, one per option
// whose value is not one it takes (each naming the values it does take),
// or nothing when every option was understood. Prints nothing.
std::string decodeOptions(ScriptSettings& settings);

// The same options by name ("timing", "colours", "objects", "reduce"), for
// a command line. True when name is an option and text one of its values;
// options is set then.
bool isOptionName(std::string_view name);
bool setOption(std::string_view name, std::string_view text, ScriptOptions& options);
// The values the option takes, as "\"classic\" or \"exact\""; empty for no option.
std::string optionValues(std::string_view name);
// The root attribute's text of the option, so that a value from elsewhere
// can stand in for the script's own; null for no option.
FixedText<kValueTextCapacity>* optionText(ScriptSettings& settings, std::string_view name);

}  // namespace kolvar
