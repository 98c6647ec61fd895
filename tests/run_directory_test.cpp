// The change into the program's own directory: main asks for it through
// the run's environment, so an in-process run (a test, any other caller)
// keeps its working directory whatever argv[0] it passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

struct DirectoryRun {
    int exitCode;
    std::vector<std::string> entered;  // what the environment was asked to enter, in order
};

DirectoryRun runRecordingDirectories(const std::string& program, const std::string& script,
                                     const char* threadsVariable = nullptr) {
    DirectoryRun run{0, {}};
    RunEnvironment environment;
    environment.threadsVariable = threadsVariable;
    environment.enterProgramDirectory = [&run](const std::string& directory) {
        run.entered.push_back(directory);
        return true;
    };
    const char* argv[] = {program.c_str(), script.c_str()};
    RecordingConsole console;
    run.exitCode = runKolvar(2, argv, console, environment);
    return run;
}

TEST(RunDirectory, AScriptRunAsksToEnterTheProgramsDirectoryOnce) {
    TempDir dir;
    const std::string script = dir.write("movie.xml", "<kolvar></kolvar>");
    struct Case {
        std::string program;
        std::vector<std::string> entered;
    };
    const Case cases[] = {
        {dir.file("bin/kolvar"), {dir.file("bin/")}},
        {"kolvar", {""}},  // started by its bare name from PATH: the directory stays
    };
    for (const Case& c : cases) {
        const DirectoryRun run = runRecordingDirectories(c.program, script);
        EXPECT_EQ(run.exitCode, 0) << c.program;
        EXPECT_EQ(run.entered, c.entered) << c.program;
    }
}

TEST(RunDirectory, ARunThatStopsBeforeReadingEntersNothing) {
    TempDir dir;
    const std::string script = dir.write("movie.xml", "<kolvar></kolvar>");
    EXPECT_TRUE(runRecordingDirectories(dir.file("bin/kolvar"), script, "many").entered.empty());
    EXPECT_TRUE(runRecordingDirectories(dir.file("bin/kolvar"), dir.file("a/b/../../" + std::string(1000, 'x')))
                    .entered.empty());
}

TEST(RunDirectory, WithoutTheEnvironmentsHelpTheWorkingDirectoryStays) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    const std::string script = dir.write("movie.xml", "<kolvar></kolvar>");
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string program = dir.file("bin/kolvar");
    const char* argv[] = {program.c_str(), script.c_str()};
    RecordingConsole console;
    EXPECT_EQ(runKolvar(2, argv, console), 0);
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_TRUE(std::filesystem::exists(dir.file("movie.sup")));
}

}  // namespace
}  // namespace kolvar::test
