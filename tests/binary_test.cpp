// The real executable as a user runs it: exit codes, files and real waits.
// A run on a terminal waits 3 s after the banner, so these tests are few.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/png_writer.h"
#include "support/process.h"
#include "support/synthetic_pictures.h"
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

TEST(Binary, TakesARelativeScriptFromWhereItIsStartedAndDoesNotWaitInAPipe) {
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
    EXPECT_LT(result.seconds, 3.0) << "the waits are for a person at a terminal";
}

TEST(Binary, FailedScriptEndsWithCode1AndKeepsTheOldOutput) {
    TempDir dir;
    const std::string script = dir.write("bad.xml", "<kolvar><subtitle image=\"a.png\">");
    dir.write("bad.sup", "previous stream");
    const auto result = runProcess({KOLVAR_BINARY, script});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Error: XML is not valid\n"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("bad.sup")), "previous stream");
}

TEST(Binary, OutputThatCannotBeWrittenLeavesThePreviousOneAndEndsWithCode1) {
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
    dir.write("film.sup", "previous stream");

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
    EXPECT_EQ(result.err, "beginning 1D learning: initial radius=32\nfinished 1D learning: final alpha=0.033703 !\n"
                          "Warning: the sup file \"" +
                              dir.file("film.sup") + "\": File too large\n");
    EXPECT_EQ(readFile(dir.file("film.sup")), "previous stream");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4) << "a temporary file is left";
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

TEST(Binary, OnATerminalTheBannerWaitsAndTheKeyPauseAsksForOneKeyWithoutEcho) {
    const auto started = std::chrono::steady_clock::now();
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
    const std::string prompt = "Press a key to continue . . .";
    std::string shown = readUntil(master, prompt);
    ASSERT_NE(shown.find(lastHelpLine + "\r\n\r\n" + prompt), std::string::npos) << shown;
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 3.0)
        << "the banner's wait is for a person at the terminal";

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

// A run stopped by a signal while it waits at a key pause in the middle of
// the subtitles (the output's temporary file exists by then): each signal
// that asks a program to end removes it, says so, keeps the old stream
// and ends with 128 + the signal number. The three runs go side by side.
TEST(Binary, SignalsEndTheRunAndKeepThePreviousStream) {
    struct Child {
        int signalNumber;
        TempDir dir;
        pid_t pid = -1;
        int master = -1;
        std::string shown;
    };
    std::vector<Child> children(3);
    children[0].signalNumber = SIGINT;
    children[1].signalNumber = SIGTERM;
    children[2].signalNumber = SIGHUP;
    const std::string prompt = "Press a key to continue . . .";
    for (Child& child : children) {
        // 300 opaque colours: refused, with a key pause, before the second subtitle.
        ASSERT_TRUE(test::writePng(child.dir.file("many.png"), test::makeNoisePicture(40, 40, 300)));
        std::filesystem::copy_file(std::string(KOLVAR_SOURCE_DIR) + "/examples/sub00000.png",
                                   child.dir.file("sub00000.png"));
        const std::string script = child.dir.write(
            "film.xml", "<kolvar>\n"
                        "<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" image=\"sub00000.png\" />\n"
                        "<subtitle starttime=\"00:00:03.000\" endtime=\"00:00:04.000\" image=\"many.png\" />\n"
                        "<subtitle starttime=\"00:00:05.000\" endtime=\"00:00:06.000\" image=\"sub00000.png\" />\n"
                        "</kolvar>\n");
        child.dir.write("film.sup", "the previous stream");
        child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            execl(KOLVAR_BINARY, KOLVAR_BINARY, script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    for (Child& child : children) {
        child.shown = readUntil(child.master, prompt);
        ASSERT_NE(child.shown.find("has more than 256 colors\r\n" + prompt), std::string::npos) << child.shown;
        ASSERT_EQ(kill(child.pid, child.signalNumber), 0);
    }
    for (Child& child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        child.shown = readUntil(child.master, "\x01never", child.shown, 300);
        close(child.master);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal, not ended by the program";
        EXPECT_EQ(WEXITSTATUS(status), 128 + child.signalNumber);
        const std::string output = child.dir.file("film.sup");
        EXPECT_NE(child.shown.find(prompt + "\r\nError: interrupted; " + output + " was left as it was\r\n"),
                  std::string::npos)
            << child.shown;
        EXPECT_EQ(child.shown.find("including subtitle 3"), std::string::npos);
        EXPECT_EQ(readFile(output), "the previous stream");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(child.dir.path()), {}), 4)
            << "a temporary file is left";
    }
}

}  // namespace
}  // namespace kolvar
