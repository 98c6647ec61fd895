// The attributes of the root tag that the reader did not take.
#pragma once

#include <string>
#include <string_view>

namespace kolvar {

// The warning lines for a root tag as written ("<kolvar ...>"): one for
// each attribute the reader did not take, because its name is not one the
// tag has, or because it is written in a form the strict reader does not
// read (spaces around '=', single quotes, upper case letters, no space
// before the name). Nothing when every attribute was read. Prints nothing.
std::string unreadRootAttributes(std::string_view rootTag);

}  // namespace kolvar
