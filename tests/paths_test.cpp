/*
 * Checks how splitPath divides a path into directory, file name and extension with either
 * separator, and that changeDirectory reports failure for an empty or missing directory.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace kolvar {
namespace {

struct SplitCase {
    const char* path;
    const char* directory;
    const char* fileName;
    const char* extension;
};

TEST(SplitPath, SplitsDirectoryNameAndExtension) {
    // The directory keeps its trailing separator, and a dot inside it is ignored ("dir.d/file").
    // The extension starts at the last dot of the name, so a name that starts with a dot is all
    // extension and a trailing dot is an extension of its own.
    const SplitCase cases[] = {
        {"C:\\subs\\movie.en.xml", "C:\\subs\\", "movie.en", ".xml"},
        {"C:\\subs\\movie", "C:\\subs\\", "movie", ""},
        {"movie.en.xml", "", "movie.en", ".xml"},
        {"/home/hoge/sub00000.png", "/home/hoge/", "sub00000", ".png"},
        {"dir.d/file", "dir.d/", "file", ""},
        {"mixed\\dir/name.x", "mixed\\dir/", "name", ".x"},
        {"a/.hidden", "a/", "", ".hidden"},
        {"trailing/", "trailing/", "", ""},
        {"", "", "", ""},
        {"./kolvar", "./", "kolvar", ""},
        {"name.", "", "name", "."},
    };
    for (const SplitCase& c : cases) {
        const PathParts parts = splitPath(c.path);
        // Streaming the path names the failing case among the many checked in one loop.
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.fileName, c.fileName) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(ChangeDirectory, FailsForEmptyOrMissingDirectory) {
    // An empty path must fail rather than leave the working directory as it is and report success.
    EXPECT_FALSE(changeDirectory(""));
    EXPECT_FALSE(changeDirectory("/no/such/directory/for/kolvar"));
}

}  // namespace
}  // namespace kolvar
