// The real executable as a user runs it: exit codes, files and real waits.
// Each run waits 3 s after the banner, so these tests are few.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::ProcessOptions;
using test::readFile;
using test::runProcess;
using test::TempDir;

// What every run that reads its script prints first.
const std::string kStart =
    "==============================================\n"
    "kolvar " KOLVAR_VERSION "\n"
    "Converts a subtitle script with PNG pictures into a Blu-ray PGS (.sup) stream\n"
    "==============================================\n"
    "\n"
    "Info: parsing xml ...\n"
    "Info: loading xml completed\n\n";

TEST(Binary, TakesARelativeScriptFromWhereItIsStartedAndWaitsAfterBannerAndEnd) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("bin"));
    const std::string program = dir.file("bin/kolvar");
    std::filesystem::copy_file(KOLVAR_BINARY, program);
    std::filesystem::copy_file(std::string(KOLVAR_SOURCE_DIR) + "/examples/sub00000.png", dir.file("sub00000.png"));
    const std::string film = "<kolvar><subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" "
                             "image=\"sub00000.png\"/></kolvar>";
    dir.write("movie.xml", film);
    dir.write("bin/movie.xml", "<kolvar></kolvar>");  // the program's directory is not where it looks

    // `kolvar movie.xml` in the film's folder, with kolvar living elsewhere.
    ProcessOptions inFilmFolder;
    inFilmFolder.workingDirectory = dir.path().string();
    const auto result = runProcess({program, "movie.xml"}, inFilmFolder);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, kStart +
                          "Info: including subtitle 1... (0:00:01.000 - 0:00:02.000)\n"
                          "Info: the png file \"sub00000.png\" has 11 color(s); size: 420x60\n"
                          "Info: subtitle 1 was included (bitmap: 5126 bytes)...\n\n"
                          "Complete !\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("movie.sup")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bin/movie.sup")));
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

TEST(Binary, OutputThatCannotBeWrittenIsRemovedAndEndsWithCode1) {
    TempDir dir;
    const std::string examples = std::string(KOLVAR_SOURCE_DIR) + "/examples/";
    const std::string script = dir.write(
        "film.xml", "<kolvar>\n"
                    "<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:01.500\" image=\"sub00000.png\" />\n"
                    "<subtitle starttime=\"00:00:02.000\" endtime=\"00:00:02.500\" image=\"sub00001.png\" />\n"
                    "<subtitle starttime=\"00:00:03.000\" endtime=\"00:00:03.500\" image=\"sub00000.png\" />\n"
                    "</kolvar>\n");
    for (const char* picture : {"sub00000.png", "sub00001.png"})
        std::filesystem::copy_file(examples + picture, dir.file(picture));

    // The first subtitle's display sets fit the limit, the second's do not.
    // SIGXFSZ is at its default, as a shell leaves it under `ulimit -f`.
    ProcessOptions limited;
    limited.fileSizeLimit = 8000;
    const auto result = runProcess({KOLVAR_BINARY, script}, limited);
    EXPECT_EQ(result.killedBySignal, 0);
    EXPECT_EQ(result.exitCode, 1);
    // Nothing of the subtitle whose sets did not fit is said to be included,
    // and nothing after it is converted.
    EXPECT_EQ(result.out, kStart +
                          "Info: including subtitle 1... (0:00:01.000 - 0:00:01.500)\n"
                          "Info: the png file \"sub00000.png\" has 11 color(s); size: 420x60\n"
                          "Info: subtitle 1 was included (bitmap: 5126 bytes)...\n\n"
                          "Info: including subtitle 2... (0:00:02.000 - 0:00:02.500)\n"
                          "Info: the png file \"sub00001.png\" has 161 color(s); size: 560x64\n"
                          "Error: the sup file \"" +
                              dir.file("film.sup") + "\" could not be written\n");
    EXPECT_EQ(result.err, "beginning 1D learning: initial radius=32\nfinished 1D learning: final alpha=0.033703 !\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("film.sup")));
}

// The thread count comes from KOLVAR_THREADS; an unusable one ends the run
// before the script is read and before the output file exists.
TEST(Binary, UnusableThreadCountFromTheEnvironmentEndsWithCode1) {
    TempDir dir;
    const std::string script = dir.write("film.xml", "<kolvar><subtitle image=\"a.png\"/></kolvar>");
    const auto result = runProcess({"/usr/bin/env", "KOLVAR_THREADS=many", KOLVAR_BINARY, script});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(
        result.out.find("==\n\nError: KOLVAR_THREADS is \"many\"; it must be a number of threads from 1 to 1024\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("parsing xml"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("film.sup")));
}

// `kolvar film.xml | head -1`: the reader is gone before the first message,
// and the conversion still completes with the whole stream.
TEST(Binary, ConversionCompletesWhenNobodyReadsItsMessages) {
    TempDir dir;
    const std::string examples = std::string(KOLVAR_SOURCE_DIR) + "/examples/";
    for (const char* file : {"example.xml", "sub00000.png", "sub00001.png", "sub00002.png"})
        std::filesystem::copy_file(examples + file, dir.file(file));

    const auto read = runProcess({KOLVAR_BINARY, dir.file("example.xml")});
    ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
    const std::string expected = readFile(dir.file("example.sup"));
    std::filesystem::remove(dir.file("example.sup"));

    ProcessOptions unread;
    unread.closeOutputAtStart = true;
    const auto result = runProcess({KOLVAR_BINARY, dir.file("example.xml")}, unread);
    EXPECT_EQ(result.killedBySignal, 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, read.err);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(readFile(dir.file("example.sup")), expected);
}

// Reads from fd until `text` has arrived or the descriptor has stayed quiet
// for quietMs.
std::string readUntil(int fd, const std::string& text, std::string received = {}, int quietMs = 10000) {
    char buffer[4096];
    while (received.find(text) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, quietMs) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// True once the terminal is in the key pause's mode (no echo, no line
// editing); waits at most ten seconds for it.
bool waitForKeyMode(int terminal) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        termios mode{};
        if (tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & (ECHO | ICANON)) == 0) return true;
        usleep(10000);
    }
    return false;
}

TEST(Binary, KeyPauseOnATerminalWaitsForOneKeyWithoutEcho) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(KOLVAR_BINARY, KOLVAR_BINARY, "-h", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The program's side of the terminal, to watch its mode.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const std::string lastHelpLine = "This image should have less than 256 colors.";
    std::string shown = readUntil(master, lastHelpLine);
    ASSERT_NE(shown.find(lastHelpLine), std::string::npos) << shown;

    ASSERT_TRUE(waitForKeyMode(terminal)) << "the terminal never left echo mode";
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait for a key";

    ASSERT_EQ(write(master, "q", 1), 1);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    shown = readUntil(master, "\x01never", shown, 300);  // what is left, until the terminal goes quiet
    EXPECT_EQ(shown.find('q', shown.find(lastHelpLine)), std::string::npos) << "the key was echoed";

    termios restored{};
    ASSERT_EQ(tcgetattr(terminal, &restored), 0);
    EXPECT_EQ(restored.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON)) << "mode not restored";
    close(terminal);
    close(master);
}

// `kolvar -h | less` style: input is the terminal, output is not. The pause
// would wait for a key the user was never shown a message for, so there is
// none: the program ends by itself.
TEST(Binary, NoKeyPauseWhenOutputIsNotATerminal) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        execl(KOLVAR_BINARY, KOLVAR_BINARY, "-h", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    // The banner's wait is 3 s; a pause would last until the end of the test.
    for (int attempt = 0; attempt < 200 && ended == 0; ++attempt) {
        usleep(50000);
        ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        ASSERT_EQ(write(master, "q", 1), 1);
        waitpid(child, &status, 0);
    }
    close(master);
    EXPECT_EQ(ended, child) << "the program waited for a key";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kolvar
