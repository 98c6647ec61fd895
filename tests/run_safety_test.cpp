// Whole runs in-process: an output that is one of the run's inputs, and
// the warnings about values the stream cannot hold or the reader did not
// take, with standard output as it always was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/png_writer.h"
#include "support/recording_console.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::readFile;
using test::RecordingConsole;
using test::TempDir;

struct Transcript {
    int exitCode;
    std::string out;
    std::string err;
    std::vector<std::string> pauses;
};

Transcript run(const std::string& script) {
    RecordingConsole console;
    const char* argv[] = {"kolvar", script.c_str()};
    const int code = runKolvar(2, argv, console, {.onlineCpus = 2});
    return {code, console.outText(), console.errText(), console.pauses()};
}

const std::string kRead = "Info: parsing xml ...\nInfo: loading xml completed\n\n";

// The script itself, or a picture, at the output path: by the same name,
// through a symbolic link or as a hard link under another name. Nothing is
// written and every file stays as it was.
TEST(RunSafety, OutputThatIsAnInputIsRefused) {
    struct Case {
        const char* name;
        const char* scriptName;
        const char* picture;  // the second subtitle's picture
        std::string error;    // after the sup file's quoted path
    };
    const Case cases[] = {
        {"script named .sup", "film.sup", "b.png", " is the script itself; nothing was written\n"},
        {"output a link to the script", "film.xml", "b.png", " is the script itself; nothing was written\n"},
        {"output a hard link to a picture", "film.xml", "b.png",
         " is the picture of subtitle 2; nothing was written\n"},
        {"picture named as the output", "film.xml", "film.sup",
         " is the picture of subtitle 2; nothing was written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(test::writePng(dir.file("a.png"), test::makeTextLine(200, 30, test::TextStyle::Plain)));
        ASSERT_TRUE(test::writePng(dir.file("b.png"), test::makeTextLine(100, 20, test::TextStyle::Plain)));
        const std::string script = dir.write(
            c.scriptName, "<kolvar>\n"
                          "<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" image=\"a.png\" />\n"
                          "<subtitle starttime=\"00:00:03.000\" endtime=\"00:00:04.000\" image=\"" +
                              std::string(c.picture) + "\" />\n</kolvar>\n");
        const std::string output = dir.file("film.sup");
        const std::string caseName = c.name;
        if (caseName == "output a link to the script") std::filesystem::create_symlink(script, output);
        if (caseName == "output a hard link to a picture") std::filesystem::create_hard_link(dir.file("b.png"), output);
        if (caseName == "picture named as the output") std::filesystem::copy_file(dir.file("b.png"), output);
        const std::string before = readFile(output);

        const Transcript t = run(script);
        EXPECT_EQ(t.exitCode, 1);
        // Everything after the banner.
        EXPECT_TRUE(t.out.ends_with("==\n\n" + kRead + "Error: the sup file \"" + output + "\"" + c.error)) << t.out;
        EXPECT_EQ(t.pauses, (std::vector<std::string>{"wait 3000", "key"}));
        EXPECT_EQ(readFile(output), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
                  caseName == "script named .sup" ? 3 : 4);
    }
}

// The same for a BDN file: its pictures are inputs too.
TEST(RunSafety, OutputThatIsAPictureOfABdnFileIsRefused) {
    TempDir dir;
    ASSERT_TRUE(test::writePng(dir.file("b.png"), test::makeTextLine(100, 20, test::TextStyle::Plain)));
    const std::string bdn = dir.write(
        "film.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BDN Version=\"0.93\">\n<Description>\n"
                    "<Format VideoFormat=\"1080p\" FrameRate=\"25\" DropFrame=\"False\"/>\n</Description>\n"
                    "<Events>\n<Event InTC=\"00:00:01:00\" OutTC=\"00:00:02:00\" Forced=\"False\">"
                    "<Graphic X=\"0\" Y=\"0\">b.png</Graphic></Event>\n</Events>\n</BDN>\n");
    const std::string output = dir.file("film.sup");
    std::filesystem::create_hard_link(dir.file("b.png"), output);
    const std::string before = readFile(output);
    const Transcript t = run(bdn);
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_TRUE(t.out.ends_with("Error: the sup file \"" + output +
                                "\" is the picture of subtitle 1; nothing was written\n"))
        << t.out;
    EXPECT_EQ(readFile(output), before);
}

// Makes an existing file one this process may not write, or undoes it:
// read-only for a user; for the superuser, whom permissions do not stop,
// immutable. False when that cannot be done here.
bool setUnwritable(const std::string& path, bool unwritable) {
    if (geteuid() != 0) return chmod(path.c_str(), unwritable ? 0444 : 0644) == 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = unwritable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

// An existing output that may not be written is refused before anything
// is converted, with the message it always had, and stays as it was.
TEST(RunSafety, UnwritableOutputIsRefusedBeforeConverting) {
    TempDir dir;
    ASSERT_TRUE(test::writePng(dir.file("a.png"), test::makeTextLine(200, 30, test::TextStyle::Plain)));
    const std::string script = dir.write(
        "film.xml", "<kolvar><subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" image=\"a.png\" /></kolvar>");
    const std::string output = dir.write("film.sup", "kept");
    if (!setUnwritable(output, true)) GTEST_SKIP() << "no way to make a file unwritable here";
    const Transcript t = run(script);
    setUnwritable(output, false);
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_TRUE(t.out.ends_with("==\n\n" + kRead + "Error: the sup file \"" + output + "\" could not be opened\n"))
        << t.out;
    EXPECT_EQ(t.pauses, (std::vector<std::string>{"wait 3000", "key"}));
    EXPECT_EQ(readFile(output), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "a temporary file is left";
}

// A negative position is written as 0 (it used to wrap to 65526), with the
// warning; the rest of the composition is as given.
TEST(RunSafety, NegativePositionIsWrittenAsZero) {
    TempDir dir;
    ASSERT_TRUE(test::writePng(dir.file("a.png"), test::makeTextLine(200, 30, test::TextStyle::Plain)));
    const std::string script = dir.write(
        "film.xml", "<kolvar><subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" offset=\"-10,1040\" "
                    "image=\"a.png\" /></kolvar>");
    const Transcript t = run(script);
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err,
              "Warning: subtitle 1 position -10,1040 is outside the 0 to 65535 the stream's positions can hold; it is "
              "placed at 0,1040\n");
    const std::string stream = readFile(dir.file("film.sup"));
    // The start composition: a 13-byte header, 11 bytes of composition,
    // then object id, window id and flags before x and y.
    constexpr std::size_t kObjectX = 13 + 11 + 4;
    ASSERT_GT(stream.size(), kObjectX + 4);
    EXPECT_EQ(stream.substr(kObjectX, 4), std::string("\x00\x00\x04\x10", 4));  // x 0, y 1040
}

// Subtitles that only touch (one ends when the next starts) are not
// overlapping; unread attributes and a view that is not "forced" are said
// on standard error, and standard output is what it always was.
TEST(RunSafety, WarnsAboutWhatIsNotReadButNotAboutTouchingSubtitles) {
    TempDir dir;
    ASSERT_TRUE(test::writePng(dir.file("a.png"), test::makeTextLine(200, 30, test::TextStyle::Plain)));
    const std::string subtitles =
        "<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" image=\"a.png\" />\n"
        "<subtitle starttime=\"00:00:02.000\" endtime=\"00:00:03.000\" view=\"Forced\" image=\"a.png\" />\n"
        "</kolvar>\n";
    const Transcript plain = run(dir.write("plain.xml", "<kolvar>\n" + subtitles));
    const Transcript misspelt =
        run(dir.write("misspelt.xml", "<kolvar colors=\"auto\" timing = \"exact\">\n" + subtitles));
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "Warning: subtitle 2 view \"Forced\" is not \"forced\" (lower case, nothing else), so the "
                         "subtitle is not forced\n");
    EXPECT_EQ(misspelt.err,
              "Warning: the kolvar tag's attribute colors=\"auto\" is not known and was not read; the kolvar tag "
              "reads resolution, defaultoffset, timing, colours, objects, reduce and layout\n"
              "Warning: the kolvar tag's attribute timing = \"exact\" was not read; write it as timing=\"exact\" "
              "(lower case, one space before the name, = and a double quote right after it)\n" +
                  plain.err);
    EXPECT_EQ(misspelt.out, plain.out);
    EXPECT_EQ(readFile(dir.file("misspelt.sup")), readFile(dir.file("plain.sup")));
}

}  // namespace
}  // namespace kolvar
