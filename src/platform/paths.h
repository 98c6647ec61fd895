// Path services: splitting a path into its parts and changing the working
// directory. There are no drive designators here; both '/' and '\' count as
// directory separators, so paths written for either convention split alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolvar {

// Room for a path of 999 bytes and its terminator: the longest path the
// program has always taken.
inline constexpr std::size_t kPathCapacity = 1000;

struct PathParts {
    std::string_view directory;  // up to and including the last separator; may be empty
    std::string_view fileName;   // after the directory, without the extension
    std::string_view extension;  // from the last '.' of the file name on; may be empty
};

PathParts splitPath(std::string_view path);

// Returns false when the directory cannot be entered (an empty path included).
bool changeDirectory(const std::string& directory);

// The path taken against the current working directory: a path that does
// not begin with '/' gets the directory in front of it. An empty path, or a
// working directory that cannot be found, leaves it as it is.
std::string absolutePath(std::string_view path);

// True when something (a file, a directory, ...) stands at the path.
bool pathExists(const char* path);

// True when both paths name one existing file: the same device and inode,
// whatever the names, links or relative parts that lead there.
bool sameFile(const char* first, const char* second);

}  // namespace kolvar
