/*
 * Thin wrappers over POSIX path calls: splitting a path as text, changing and reading the working
 * directory, and stat-based existence and identity checks.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace kolvar {

// For "dir/a.b.txt" the directory is "dir/", the name "a.b" and the extension ".txt"; the parts
// are views into path, so it must outlive them.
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

// With working directory "/work" and path "a/b" the result is "/work/a/b"; a slash is added only
// when the directory does not end in one.
std::string absolutePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    // getcwd with no buffer allocates one of the size it needs.
    const std::unique_ptr<char, decltype(&std::free)> current(getcwd(nullptr, 0), &std::free);
    if (!current) return std::string(path);
    std::string absolute(current.get());
    if (absolute.empty() || absolute.back() != '/') absolute += '/';
    absolute += path;
    return absolute;
}

bool pathExists(const char* path) {
    struct stat status {};
    return stat(path, &status) == 0;
}

bool sameFile(const char* first, const char* second) {
    struct stat one {};
    struct stat other {};
    return stat(first, &one) == 0 && stat(second, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace kolvar
