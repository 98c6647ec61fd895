#include "platform/paths.h"

#include <unistd.h>

namespace kolvar {

PathParts splitPath(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    PathParts parts;
    parts.directory = path.substr(0, nameStart);
    std::string_view name = path.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        parts.extension = name.substr(dot);
        name = name.substr(0, dot);
    }
    parts.fileName = name;
    return parts;
}

bool changeDirectory(const std::string& directory) {
    if (directory.empty()) return false;
    return chdir(directory.c_str()) == 0;
}

}  // namespace kolvar
