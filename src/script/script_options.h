// Decoding the options a script's root element asks for.
#pragma once

#include <string>

#include "script/script.h"

namespace kolvar {

// Fills settings.options from the option texts. An absent or empty text
// keeps the classic behaviour. Returns the error lines, one per option
// whose value is not one it takes (each naming the values it does take),
// or nothing when every option was understood. Prints nothing.
std::string decodeOptions(ScriptSettings& settings);

}  // namespace kolvar
