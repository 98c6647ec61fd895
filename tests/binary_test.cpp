// The real executable as a user runs it: exit codes, files and real waits.
// Each run waits 3 s after the banner, so these tests are few.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using testing::ProcessOptions;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;

TEST(Binary, RunsInItsOwnDirectoryAndWaitsAfterBannerAndEnd) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    const std::string program = dir.file("bin/kolvar");
    std::filesystem::copy_file(KOLVAR_BINARY, program);
    dir.write("bin/movie.xml", "<kolvar><subtitle starttime=\"00:00:01.000\" image=\"none.png\"/></kolvar>");

    // A relative script path is taken from the program's directory, not
    // from the directory the program was started in.
    const auto result = runProcess({program, "movie.xml"}, ProcessOptions{dir.path().string(), -1});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Info: including subtitle 1... (0:00:01.000 - 0:00:00.000)\nComplete !\n"),
              std::string::npos);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("bin/movie.sup")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("movie.sup")));
    EXPECT_GE(result.seconds, 6.0);
}

TEST(Binary, FailedScriptEndsWithCode1AndKeepsTheOldOutput) {
    TempDir dir;
    const std::string script = dir.write("bad.xml", "<kolvar><subtitle image=\"a.png\">");
    dir.write("bad.sup", "previous stream");
    const auto result = runProcess({KOLVAR_BINARY, script});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Error: XML is not valid\n"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("bad.sup")), "previous stream");
    EXPECT_GE(result.seconds, 3.0);
}

}  // namespace
}  // namespace kolvar
