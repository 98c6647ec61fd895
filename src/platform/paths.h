// Path services: splitting a path into its parts and changing the working
// directory. There are no drive designators here; both '/' and '\' count as
// directory separators, so paths written for either convention split alike.
#pragma once

#include <string>
#include <string_view>

namespace kolvar {

struct PathParts {
    std::string_view directory;  // up to and including the last separator; may be empty
    std::string_view fileName;   // after the directory, without the extension
    std::string_view extension;  // from the last '.' of the file name on; may be empty
};

PathParts splitPath(std::string_view path);

// Returns false when the directory cannot be entered (an empty path included).
bool changeDirectory(const std::string& directory);

}  // namespace kolvar
