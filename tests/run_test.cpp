/*
 * Runs the converter in-process and compares each run's exit code, standard output, standard error
 * and recorded pauses with fixed texts. Most tests build a script and its pictures in a TempDir,
 * run it through test::runInProcess, then check the transcript and the sup file left beside the
 * script. Numbers that depend on the picture steps, such as colour counts and bitmap byte counts,
 * come from running buildPalette and encodeRle on the same pictures in the test. Only then can the
 * expected lines be built. The last tests call deriveRunPaths directly and pin each path limit at
 * its edge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/run_paths.h"
#include "image/palette_builder.h"
#include "pgs/rle_encoder.h"
#include "platform/console.h"
#include "script/script.h"
#include "support/png_writer.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"
#include "support/recording_console.h"
#include "support/run_transcript.h"

namespace kolvar {
namespace {

using test::RecordingConsole;

using test::readFile;
using test::TempDir;

using test::kBanner;
using test::Transcript;

// The list holds only the arguments after the program name: an empty list and a two-item list both
// give the usage text, while one script path runs the script.
Transcript run(std::vector<std::string> args) { return test::runInProcess(std::move(args)); }

// Pause records as the console keeps them: "wait 3000" is a timed wait and "key" a wait for a key
// press.
const std::vector<std::string> kWaitWait = {"wait 3000", "wait 3000"};
const std::vector<std::string> kWaitKey = {"wait 3000", "key"};

// Zero or two arguments both give the usage line and exit 1. A usage run waits twice on the timer
// and never for a key.
TEST(Run, WrongArgumentCountPrintsUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        const Transcript t = run(args);
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.out, kBanner + "usage: kolvar.exe src.xml\n");
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.pauses, kWaitWait);
    }
}

// Appended after the classic help only for --help, so the -h text stays as it always was.
const std::string kCommandLineHelp =
    "Command line: kolvar [OPTIONS] FILE (options are read when more than one argument is given)\n"
    "FILE             a kolvar script as above, or a BDN XML file (its first element is BDN)\n"
    "-o FILE          write the stream to FILE (default: the input's name with .sup, beside it)\n"
    "--timing VALUE   classic or exact: how times become the stream's 90 kHz ticks\n"
    "--colours VALUE  classic, bt601, bt709 or auto: how colours become palette entries\n"
    "--objects VALUE  classic or split: whether a picture's code may go on over several object segments\n"
    "--reduce VALUE   classic or always: when a picture with too many colours is reduced\n"
    "--layout VALUE   classic or compliant: today's stream, or one that keeps the players' decoding rules\n"
    "Options win over a script's root attributes. A BDN file takes exact, auto, split, always and\n"
    "compliant; under the compliant layout colours default to auto, and classic colours are refused.\n"
    "\n";

// -h prints the help as it always was; --help adds the command line.
TEST(Run, HelpSwitchPrintsHelpAndWaitsForAKey) {
    for (const char* help : {"-h", "--help"}) {
        SCOPED_TRACE(help);
        // For -h the expected text ends at the classic help's blank line.
        const std::string extra = std::string(help) == "--help" ? kCommandLineHelp : "";
        const Transcript t = run({help});
        EXPECT_EQ(t.exitCode, 0);
        EXPECT_EQ(t.pauses, kWaitKey);
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.out,
                  kBanner +
                      "Syntax: kolvar <xmlfile> \n"
                      "\n"
                      "XML structure:\n"
                      "\n"
                      "FOR EXAMPLE\n"
                      "<kolvar resolution=\"1920,1080\"defaultoffset=\"0,920\">\n"
                      "    <subtitle starttime=\"00:00:54.384\" endtime=\"00:00:56.932\" image=\"/home/hoge/sub00000.png\" />\n"
                      "    <subtitle starttime=\"00:00:59.837\" endtime=\"00:01:01.411\" offset=\"1000,50\" "
                      "image=\"/home/hoge/sub00001.png\" />\n"
                      "    <subtitle starttime=\"00:01:10.734\" endtime=\"00:01:12.638\" view=\"forced\" "
                      "image=\"/home/hoge/sub00002.png\" />\n"
                      "</kolvar>\n"
                      "\n"
                      "resolution:    Resolution of video stream\n"
                      "defaultoffset: Default offset of subtitles. If the offset of subtitles is null, this value will "
                      "set to the subtitle. (default=0,0)\n"
                      "offset:        the position of subtitle on the display.\n"
                      "view:          Subtitles will be forced to display if this property is \"forced\".\n"
                      "image:         This image should have less than 256 colors.\n"
                      "\n" +
                      extra);
    }
}

TEST(Run, VersionSwitchPrintsOneLineWithoutWaiting) {
    const Transcript t = run({"--version"});
    EXPECT_EQ(t.exitCode, 0);
    // KOLVAR_VERSION is pasted in as a string literal, so this line must match the build's own
    // version text.
    EXPECT_EQ(t.out, "kolvar " KOLVAR_VERSION "\n");
    EXPECT_EQ(t.err, "");
    EXPECT_TRUE(t.pauses.empty());
}

// A relative script path is taken against the directory the program was
// started in, so the message names the file that was looked for.
TEST(Run, OtherSpellingsOfHelpAreScriptPaths) {
    const std::string here = std::filesystem::current_path().string() + "/";
    for (const std::string& arg : {std::string("-H"), std::string("--h"), std::string("/h")}) {
        const Transcript t = run({arg});
        // A relative argument is expected as the working directory plus "/" plus the argument, so
        // "-H" becomes "<cwd>/-H". "/h" is already absolute and stays as it is.
        const std::string looked = arg.front() == '/' ? arg : here + arg;
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.out, kBanner);
        EXPECT_EQ(t.err, "Error: xml file \"" + looked + "\" opening faild\n");
        EXPECT_EQ(t.pauses, kWaitKey);
    }
}

// Every subtitle is listed on standard output even though its picture is missing. The failure
// shows only in the warnings and the exit code.
TEST(Run, ScriptWhosePicturesAllFailEndsWithCode1AndNoStream) {
    TempDir dir;
    const std::string script = dir.write("movie.en.xml",
                                         "<kolvar resolution=\"1280,720\">\n"
                                         "  <subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" "
                                         "image=\"missing1.png\" />\n"
                                         "  <subtitle starttime=\"00:00:03.000\" endtime=\"00:00:04.500\" "
                                         "view=\"forced\" image=\"missing2.png\" />\n"
                                         "</kolvar>\n");
    const std::string output = dir.file("movie.en.sup");
    // An output already in place with known content shows that a failed run leaves it untouched.
    dir.write("movie.en.sup", "old content");
    const Transcript t = run({script});
    // Subtitles asked for and none written: the run has failed, and leaves
    // the output as it was.
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.err,
              "Warning: the png file \"missing1.png\" was skipped: missing or unreadable\n"
              "Warning: the png file \"missing2.png\" was skipped: missing or unreadable\n"
              "Warning: 2 of 2 subtitles were skipped\n");
    EXPECT_EQ(t.out, kBanner +
                         "Info: parsing xml ...\n"
                         "Info: loading xml completed\n\n"
                         "Info: including subtitle 1... (0:00:01.000 - 0:00:02.000)\n"
                         "Info: including subtitle 2... (0:00:03.000 - 0:00:04.500 forced)\n"
                         "Complete !\n");
    EXPECT_EQ(t.pauses, kWaitWait);
    EXPECT_EQ(readFile(output), "old content");
    // Only the script and the old output may remain, so a third entry would be a temporary file
    // left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary file is left";
}

// A picture whose image data was damaged after it was written (a chunk CRC
// no longer holds, whether the damage falls in the pixels' compressed bytes
// or in the stream's check value) is skipped as damaged, and the run goes on.
TEST(Run, SkipsPicturesDamagedInTheirImageData) {
    TempDir dir;
    const RgbaImage line = test::makeTextLine(200, 30, test::TextStyle::Plain);
    ASSERT_TRUE(test::writePng(dir.file("a.png"), line));
    std::vector<std::uint8_t> inPixels = test::encodePng(line);
    std::vector<std::uint8_t> inCheckValue = inPixels;
    const std::size_t idat = test::findChunk(inPixels, "IDAT");
    ASSERT_NE(idat, test::kNoChunk);
    std::size_t length = 0;
    // A PNG chunk begins with a four-byte big-endian length; this rebuilds it from the chunk's
    // first bytes.
    for (std::size_t k = 0; k < 4; ++k) length = length << 8 | inPixels[idat + k];
    // The 8 skips the length and type fields, so for a length of 1000 this flips a bit in data
    // byte 500, well inside the compressed pixels.
    inPixels[idat + 8 + length / 2] ^= 0x10;
    // The data ends at offset length - 1, so length - 2 falls in the last four bytes. The chunk's
    // CRC is left as it was, so both damaged files fail their CRC check.
    inCheckValue[idat + 8 + length - 2] ^= 0x10;  // inside the last four bytes, the Adler-32
    ASSERT_TRUE(test::writeFileBytes(dir.file("pixels.png"), inPixels));
    ASSERT_TRUE(test::writeFileBytes(dir.file("check.png"), inCheckValue));
    const std::string script =
        dir.write("film.xml",
                  "<kolvar>\n"
                  "<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:01.500\" image=\"pixels.png\" />\n"
                  "<subtitle starttime=\"00:00:02.000\" endtime=\"00:00:02.500\" image=\"a.png\" />\n"
                  "<subtitle starttime=\"00:00:03.000\" endtime=\"00:00:03.500\" image=\"check.png\" />\n"
                  "</kolvar>\n");
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 0);  // the sound picture was included
    EXPECT_EQ(t.err,
              "Warning: the png file \"pixels.png\" was skipped: damaged\n"
              "Warning: the png file \"check.png\" was skipped: damaged\n"
              "Warning: 2 of 3 subtitles were skipped\n");
}

// Both an empty file and a root with no subtitles count as success with nothing to convert.
TEST(Run, EmptyScriptsGiveAnEmptyOutput) {
    TempDir dir;
    for (const char* content : {"", "<kolvar resolution=\"1920,1080\"></kolvar>"}) {
        // With no extension the output name is the script name plus ".sup".
        const std::string script = dir.write("empty", content);  // no extension
        dir.write("empty.sup", "old content");
        const Transcript t = run({script});
        EXPECT_EQ(t.exitCode, 0);
        EXPECT_EQ(t.out, kBanner + "Info: parsing xml ...\nInfo: loading xml completed\n\nComplete !\n");
        EXPECT_EQ(t.err, "");
        // The old content is replaced by an empty file rather than kept.
        EXPECT_EQ(readFile(dir.file("empty.sup")), "");  // an existing output is overwritten
    }
}

TEST(Run, ScriptFailuresEndWithCode1AndLeaveTheOutputAlone) {
    TempDir dir;
    std::string tooMany = "<kolvar>";
    // The loop runs from 0 to kMaxSubtitles inclusive, making one subtitle more than the limit.
    // The expected message names that limit as 16384.
    for (int i = 0; i <= kMaxSubtitles; ++i) tooMany += "<subtitle />";
    tooMany += "</kolvar>";
    const struct {
        const char* name;
        std::string content;
        std::string out;
        std::string err;
        std::vector<std::string> pauses;
    } cases[] = {
        {"syntax", "<kolvar><subtitle></kolvar>", kBanner + "Info: parsing xml ...\nError: XML syntax is wrong\n", "",
         {"wait 3000"}},
        {"too many", tooMany, kBanner + "Info: parsing xml ...\nError: the script has more than 16384 subtitles\n",
         "", {"wait 3000"}},
        {"unknown option values",
         "<kolvar colours=\"bt2020\" timing=\"exact\" reduce=\"often\"><subtitle image=\"a.png\"/></kolvar>",
         kBanner + "Info: parsing xml ...\nInfo: loading xml completed\n\n" +
             "Error: colours=\"bt2020\" in the kolvar tag is not known; colours can be \"classic\", \"bt601\", "
             "\"bt709\" or \"auto\"\n"
             "Error: reduce=\"often\" in the kolvar tag is not known; reduce can be \"classic\" or \"always\"\n",
         "", {"wait 3000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = dir.write("s.xml", c.content);
        dir.write("s.sup", "keep me");
        const Transcript t = run({script});
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.out, c.out);
        EXPECT_EQ(t.err, c.err);
        EXPECT_EQ(t.pauses, c.pauses);
        EXPECT_EQ(readFile(dir.file("s.sup")), "keep me");
    }

    // A missing script prints only the banner, reports on standard error, and creates no output.
    const std::string missing = dir.file("nothing.xml");
    const Transcript t = run({missing});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.out, kBanner);
    EXPECT_EQ(t.err, "Error: xml file \"" + missing + "\" opening faild\n");
    EXPECT_EQ(t.pauses, kWaitKey);
    EXPECT_FALSE(std::filesystem::exists(dir.file("nothing.sup")));
}

// The stream this version wrote before scripts could carry options, kept in
// tests/data: a script without options, or with every option at its
// classic value, still gives it byte for byte.
TEST(Run, ScriptWithoutOptionsGivesTheClassicStream) {
    // KOLVAR_SOURCE_DIR points at the source tree, which holds both the stored stream and the
    // example pictures.
    const std::string source = KOLVAR_SOURCE_DIR;
    const std::string expected = readFile(source + "/tests/data/classic.sup");
    ASSERT_FALSE(expected.empty());
    const std::string script = readFile(source + "/tests/data/classic.xml");
    const std::string root = "<kolvar resolution=";
    // rfind with position 0 matches only at the start, so this checks that the stored script
    // begins with the expected root.
    ASSERT_EQ(script.rfind(root, 0), 0u);
    // root.size() - 11 is 19 - 11 = 8, cutting right after "<kolvar ". The four classic option
    // attributes therefore go between the tag name and "resolution=".
    const std::string classic = script.substr(0, root.size() - 11) +
                                " timing=\"classic\" colours=\"classic\" objects=\"classic\" reduce=\"classic\"" +
                                script.substr(root.size() - 11);
    for (const std::string& text : {script, classic}) {
        TempDir dir;
        for (const char* picture : {"sub00000.png", "sub00001.png", "sub00002.png"})
            std::filesystem::copy_file(source + "/examples/" + picture, dir.file(picture));
        const Transcript t = run({dir.write("classic.xml", text)});
        EXPECT_EQ(t.exitCode, 0) << t.out;
        // A comparison inside EXPECT_TRUE prints the script text on failure instead of two binary
        // streams.
        EXPECT_TRUE(readFile(dir.file("classic.sup")) == expected) << text;
    }
}

TEST(Run, OutputThatCannotBeOpenedEndsWithCode1) {
    TempDir dir;
    const std::string script = dir.write("s.xml", "<kolvar />");
    std::filesystem::create_directory(dir.file("s.sup"));
    // A directory where the output should go cannot be opened as a file. The system's reason goes
    // to standard error and the error line to standard output.
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.err, "Warning: the sup file \"" + dir.file("s.sup") + "\": Is a directory\n");
    EXPECT_EQ(t.out, kBanner + "Info: parsing xml ...\nInfo: loading xml completed\n\n" +
                         "Error: the sup file \"" + dir.file("s.sup") + "\" could not be opened\n");
    EXPECT_EQ(t.pauses, kWaitKey);
}

TEST(Run, RefusesPathsLongerThanItsFields) {
    TempDir dir;
    // "/" and 999 letters, built without operator+ (GCC 12 warns wrongly on
    // a literal plus a temporary string here).
    std::string longPath(1000, 'p');
    // The path is 1000 characters, one more than the 999 allowed, so the run stops before anything
    // else with one timed wait.
    longPath.front() = '/';
    const Transcript t = run({longPath});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.out, kBanner + "Error: the path \"" + longPath + "\" is too long (at most 999 characters)\n");
    EXPECT_EQ(t.pauses, std::vector<std::string>{"wait 3000"});
}

// What the picture steps make of a picture: its colour count and its code.
struct StepsResult {
    // Colour count that buildPalette reports for the picture.
    std::int32_t colours = 0;
    // Starts as Empty and is replaced by encodeRle's result.
    RleStatus status = RleStatus::Empty;
    // Size of the run-length code that encodeRle produced, the figure the run prints.
    std::int32_t bytes = 0;
};

// Runs the same two steps the run uses, palette then run-length code. The picture is taken by
// value, so the caller's copy is untouched whatever the steps do to it.
StepsResult stepsOf(RgbaImage picture) {
    Palette palette;
    StepsResult result;
    result.colours = buildPalette(picture, palette).colourCount;
    auto bitmap = std::make_unique<RleBitmap>();
    result.status = encodeRle(picture, palette, *bitmap);
    result.bytes = bitmap->byteCount;
    return result;
}

TEST(Run, SkipsRefusedPicturesAndGoesOn) {
    TempDir dir;
    const RgbaImage line = test::makeTextLine(200, 30, test::TextStyle::Plain);
    const RgbaImage busy = test::makeNoisePicture(400, 100, 200);
    ASSERT_TRUE(test::writePng(dir.file("a.png"), line));
    // The third argument matches the colour count, as the expected lines show: 300 exceeds the
    // 256-colour limit, and busy.png's 200 is reported as 200 colours.
    ASSERT_TRUE(test::writePng(dir.file("many.png"), test::makeNoisePicture(20, 20, 300)));
    ASSERT_TRUE(test::writePng(dir.file("busy.png"), busy));
    // The line picture must encode and the busy one must overflow; otherwise the expected
    // transcript below would not describe this run.
    const StepsResult a = stepsOf(line);
    const StepsResult tooLarge = stepsOf(busy);
    ASSERT_EQ(a.status, RleStatus::Encoded);
    ASSERT_EQ(tooLarge.status, RleStatus::TooLarge);
    const std::string script =
        dir.write("film.xml",
                  "<kolvar>\n"
                  "<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:01.500\" image=\"a.png\" />\n"
                  "<subtitle starttime=\"00:00:02.000\" endtime=\"00:00:02.500\" image=\"missing.png\" />\n"
                  "<subtitle starttime=\"00:00:03.000\" endtime=\"00:00:03.500\" image=\"many.png\" />\n"
                  "<subtitle starttime=\"00:00:04.000\" endtime=\"00:00:04.500\" image=\"busy.png\" />\n"
                  "<subtitle starttime=\"00:00:05.000\" endtime=\"00:00:05.500\" image=\"a.png\" />\n"
                  "</kolvar>\n");
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 0);  // some subtitles were included
    // One timed wait at each end, with one key wait for each of the two Error lines (many.png and
    // busy.png).
    EXPECT_EQ(t.pauses, (std::vector<std::string>{"wait 3000", "key", "key", "wait 3000"}));
    // Every entry is numbered; only the included ones report their bitmap.
    const std::string aLine = "Info: the png file \"a.png\" has " + std::to_string(a.colours) + " color(s); size: 200x30\n";
    const std::string aIncluded = " was included (bitmap: " + std::to_string(a.bytes) + " bytes)...\n\n";
    EXPECT_EQ(t.out, kBanner + "Info: parsing xml ...\n"
                               "Info: loading xml completed\n\n"
                               "Info: including subtitle 1... (0:00:01.000 - 0:00:01.500)\n" +
                         aLine + "Info: subtitle 1" + aIncluded +
                         "Info: including subtitle 2... (0:00:02.000 - 0:00:02.500)\n"
                         "Info: including subtitle 3... (0:00:03.000 - 0:00:03.500)\n"
                         "Error: the png file \"many.png\" has more than 256 colors\n"
                         "Info: including subtitle 4... (0:00:04.000 - 0:00:04.500)\n"
                         "Info: the png file \"busy.png\" has 200 color(s); size: 400x100\n"
                         "Error: subtitle picture is very complicated. (" +
                         std::to_string(tooLarge.bytes) +
                         " byte)\n"
                         "       It should be less than 65537 bytes.\n"
                         "Info: including subtitle 5... (0:00:05.000 - 0:00:05.500)\n" +
                         aLine + "Info: subtitle 5" + aIncluded + "Complete !\n");
    // The three skipped subtitles are the missing file, the one with too many colours and the one
    // whose code is too large. Only the last gets the hint about split objects.
    EXPECT_EQ(t.err,
              "Warning: the png file \"missing.png\" was skipped: missing or unreadable\n"
              "Warning: subtitle 4: split objects (objects=\"split\" in the kolvar tag, or --objects split) would "
              "keep this picture, its " +
                  std::to_string(tooLarge.bytes) +
                  " bytes of code continued over several object segments\n"
                  "Warning: 3 of 5 subtitles were skipped\n");

    // Two subtitles of the same picture: two equal halves.
    const std::string stream = readFile(dir.file("film.sup"));
    ASSERT_FALSE(stream.empty());
    // Subtitles 1 and 5 use the same picture, so their halves are the same size. Their times
    // differ, so only the length and the "PG" magic at each half's start are checked.
    ASSERT_EQ(stream.size() % 2, 0u);
    EXPECT_EQ(stream.substr(0, 2), "PG");
    EXPECT_EQ(stream.substr(stream.size() / 2, 2), "PG");
}

// Values carried over from the previous subtitle, times that run backwards
// or overlap, and pictures outside the video each get one warning line on
// the error stream; standard output and the stream stay as they were.
TEST(Run, WarnsAboutCarriedOverValuesTimesAndPlacement) {
    TempDir dir;
    ASSERT_TRUE(test::writePng(dir.file("a.png"), test::makeTextLine(200, 30, test::TextStyle::Plain)));
    ASSERT_TRUE(test::writePng(dir.file("b.png"), test::makeTextLine(100, 20, test::TextStyle::Plain)));
    const std::string script = dir.write(
        "film.xml",
        "<kolvar resolution=\"640,480\" defaultoffset=\"10,400\">\n"
        // 1: all there, no warning
        "<subtitle starttime=\"00:00:34.567\" endtime=\"00:00:36.000\" image=\"a.png\" />\n"
        // 2: a comma for the dot; no image, so the previous picture
        "<subtitle starttime=\"00:00:50,500\" endtime=\"00:00:52.000\" />\n"
        // 3: no starttime; an offset with a semicolon keeps the previous y
        "<subtitle endtime=\"00:00:53.000\" offset=\"300;400\" image=\"b.png\" />\n"
        // 4: single quotes are not read: no image; ends before it starts
        "<subtitle starttime=\"00:01:00.000\" endtime=\"00:00:59.000\" image='b.png' />\n"
        // 5: starts before 4 ends (4 was included) and lies partly outside
        "<subtitle starttime=\"00:00:58.000\" endtime=\"00:01:02.000\" offset=\"-50,470\" image=\"b.png\" />\n"
        // 6: a blank image text; its picture does not fit
        "<subtitle starttime=\"00:01:03.000\" endtime=\"00:01:04.000\" offset=\"600,10\" image=\" \" />\n"
        "</kolvar>\n");
    // Every warning below still leaves the run successful. All six subtitles are included, which
    // the loop at the end checks.
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 0);
    // Subtitle 2 keeps 567 ms from subtitle 1, so it starts at 50.567, and subtitle 3 inherits
    // that start before subtitle 2's 52.000 end. Subtitle 5's x of -50 becomes 0, and 470 + 20
    // rows pass the 480-row video. Subtitle 6 at x 600 with a width of 100 reaches 700, past 640.
    EXPECT_EQ(t.err,
              "Warning: the video size 640x480 is not a Blu-ray video size (1920x1080, 1440x1080, 1280x720, "
              "720x576, 720x480 or 3840x2160); it is written as it is, and disc authoring tools may refuse the "
              "stream\n"
              "Warning: subtitle 2 starttime \"00:00:50,500\" does not read as h:mm:ss.mmm; its milliseconds are "
              "kept from the previous subtitle, so it starts at 0:00:50.567\n"
              "Warning: subtitle 2 has no image; it shows the picture of the previous subtitle, \"a.png\"\n"
              "Warning: subtitle 3 has no starttime; it takes the start time 0:00:50.567 of the previous subtitle\n"
              "Warning: subtitle 3 offset \"300;400\" does not read as x,y; its y is kept from the previous "
              "subtitle, so it is placed at 300,400\n"
              "Warning: subtitle 3 starts at 0:00:50.567, before subtitle 2 ends at 0:00:52.000; the stream's "
              "times go backwards there: muxers report non-monotonous time stamps and players may remove a "
              "subtitle early\n"
              "Warning: subtitle 4 has no image; it shows the picture of the previous subtitle, \"b.png\"\n"
              "Warning: subtitle 4 ends at 0:00:59.000, not after its start at 0:01:00.000; players will show it "
              "for no time or not at all\n"
              "Warning: subtitle 5 position -50,470 is outside the 0 to 65535 the stream's positions can hold; it "
              "is placed at 0,470\n"
              "Warning: subtitle 5: its 100x20 picture at 0,470 does not fit inside the 640x480 video; players "
              "may cut it or refuse it\n"
              "Warning: subtitle 5 starts at 0:00:58.000, before subtitle 4 ends at 0:00:59.000; the stream's "
              "times go backwards there: muxers report non-monotonous time stamps and players may remove a "
              "subtitle early\n"
              "Warning: subtitle 6 image \" \" names no file; it shows the picture of the previous subtitle, "
              "\"b.png\"\n"
              "Warning: subtitle 6: its 100x20 picture at 600,10 does not fit inside the 640x480 video; players "
              "may cut it or refuse it\n");
    // Subtitles 4 and 6 have no readable image of their own, yet they are still included with the
    // previous picture.
    for (int n = 1; n <= 6; ++n)
        EXPECT_NE(t.out.find("Info: subtitle " + std::to_string(n) + " was included"), std::string::npos) << n;
}

// The first subtitle has no previous one: what it lacks stays zero.
TEST(Run, WarnsThatTheFirstSubtitleStartsFromZero) {
    TempDir dir;
    const std::string script =
        dir.write("film.xml", "<kolvar><subtitle starttime=\"1:2\" offset=\"7\" /></kolvar>");
    // With no image and no previous subtitle there is no picture, so the only subtitle is skipped
    // and the run exits 1.
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 1);
    // "1:2" fills hours and minutes only, giving 1:02:00.000. The offset "7" sets x alone, so the
    // subtitle is placed at 7,0.
    EXPECT_EQ(t.err,
              "Warning: subtitle 1 starttime \"1:2\" does not read as h:mm:ss.mmm; its seconds and milliseconds "
              "stay 0, so it starts at 1:02:00.000\n"
              "Warning: subtitle 1 has no endtime; it takes the end time 0:00:00.000\n"
              "Warning: subtitle 1 offset \"7\" does not read as x,y; its y stays 0, so it is placed at 7,0\n"
              "Warning: subtitle 1 has no image; there is no picture to show\n"
              "Warning: subtitle 1 ends at 0:00:00.000, not after its start at 1:02:00.000; players will show it "
              "for no time or not at all\n"
              "Warning: the png file \"\" was skipped: missing or unreadable\n"
              "Warning: 1 of 1 subtitles were skipped\n");
}

// An image name beginning with '/' is looked for behind the script's
// directory first, and only where nothing is there as the absolute path.
TEST(Run, AbsoluteImagePathIsFoundWhereNothingStandsBehindTheScript) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("film"));
    std::filesystem::create_directories(dir.file("pictures"));
    const std::string absolute = dir.file("pictures/a.png");
    ASSERT_TRUE(test::writePng(absolute, test::makeTextLine(200, 30, test::TextStyle::Plain)));
    const std::string script = dir.write(
        "film/film.xml", "<kolvar><subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" image=\"" +
                             absolute + "\" /></kolvar>");
    const Transcript found = run({script});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.err, "");
    EXPECT_NE(found.out.find("size: 200x30\n"), std::string::npos) << found.out;

    // The same name behind the script's directory wins.
    const std::string behind = dir.file("film") + "/" + absolute;
    std::filesystem::create_directories(std::filesystem::path(behind).parent_path());
    // A 100x20 picture instead of 200x30 shows from the size line which of the two files was read.
    ASSERT_TRUE(test::writePng(behind, test::makeTextLine(100, 20, test::TextStyle::Plain)));
    const Transcript preferred = run({script});
    EXPECT_EQ(preferred.exitCode, 0);
    EXPECT_NE(preferred.out.find("size: 100x20\n"), std::string::npos) << preferred.out;
}

// A picture with transparency and more than 256 colours is reduced first:
// the two learning lines go to the error stream between the including line
// and the palette line, in that order.
TEST(Run, ReducedPictureReportsItsLearningBetweenItsLines) {
    TempDir dir;
    // The outlined text has transparency and enough colours to need reduction, and the assertion
    // below makes sure it does.
    const RgbaImage picture = test::makeTextLine(400, 40, test::TextStyle::Outlined);
    ASSERT_TRUE(test::writePng(dir.file("soft.png"), picture));
    // buildPalette works on this copy, so the expected palette count and byte count come from the
    // same steps the run applies.
    RgbaImage reduced = picture;
    Palette palette;
    const PaletteResult expected = buildPalette(reduced, palette);
    ASSERT_TRUE(expected.reduction.has_value());
    auto bitmap = std::make_unique<RleBitmap>();
    ASSERT_EQ(encodeRle(reduced, palette, *bitmap), RleStatus::Encoded);
    const std::string script = dir.write(
        "film.xml",
        "<kolvar>\n<subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" image=\"soft.png\" />\n</kolvar>\n");
    const char* argv[] = {"kolvar", script.c_str()};
    test::RecordingConsole console;
    // Called directly rather than through runInProcess so that the console's events keep standard
    // output and standard error interleaved in order.
    ASSERT_EQ(runKolvar(2, argv, console), 0);

    // The stream writes in order, as (stream, text).
    using Line = std::pair<char, std::string>;
    std::vector<Line> lines;
    for (const auto& event : console.events()) {
        if (event.kind == test::RecordingConsole::Kind::Out) lines.emplace_back('o', event.text);
        if (event.kind == test::RecordingConsole::Kind::Err) lines.emplace_back('e', event.text);
    }
    const auto including =
        std::find(lines.begin(), lines.end(), Line{'o', "Info: including subtitle 1... (0:00:01.000 - 0:00:02.000)\n"});
    // Six entries from the including line to the end: that line, the four checked below and
    // "Complete !".
    ASSERT_EQ(std::distance(including, lines.end()), 6);  // "Complete !" last
    // The four lines that follow the including line.
    const std::vector<Line> after(including + 1, including + 5);
    const std::string paletteLine = "Info: the png file \"soft.png\" has " + std::to_string(palette.count) +
                                    " color(s); size: 400x40\n";
    const std::string includedLine =
        "Info: subtitle 1 was included (bitmap: " + std::to_string(bitmap->byteCount) + " bytes)...\n\n";
    EXPECT_EQ(after, (std::vector<Line>{
                         {'e', "beginning 1D learning: initial radius=32\n"},
                         {'e', "finished 1D learning: final alpha=0.033703 !\n"},
                         {'o', paletteLine},
                         {'o', includedLine},
                     }));
}

TEST(RunPaths, DerivesOutputFromScriptPath) {
    const struct {
        const char* program;
        const char* script;
        const char* programDir;
        const char* scriptDir;
        const char* baseName;
        const char* output;
    } cases[] = {
        {"C:\\bin\\kolvar.exe", "C:\\subs\\movie.en.xml", "C:\\bin\\", "C:\\subs\\", "movie.en", "C:\\subs\\movie.en.sup"},
        {"kolvar", "C:\\subs\\movie", "", "C:\\subs\\", "movie", "C:\\subs\\movie.sup"},
        {"./kolvar", "movie.en.xml", "./", "", "movie.en", "movie.en.sup"},
        {"/usr/bin/kolvar", "/a.b/c", "/usr/bin/", "/a.b/", "c", "/a.b/c.sup"},
    };
    for (const auto& c : cases) {
        RunPaths paths;
        EXPECT_EQ(deriveRunPaths(c.program, c.script, paths), RunPathsStatus::Derived);
        EXPECT_EQ(paths.programDir, c.programDir);
        EXPECT_EQ(paths.scriptPath, c.script);
        EXPECT_EQ(paths.scriptDir, c.scriptDir);
        EXPECT_EQ(paths.scriptBaseName, c.baseName);
        EXPECT_EQ(paths.outputPath, c.output);
    }
}

// Each limit exactly at its edge: the longest path that fits, and one
// character more.
TEST(RunPaths, LimitsHoldExactlyAtTheirEdge) {
    // Built with += alone: GCC 12 warns wrongly on a literal plus a
    // temporary string.
    const auto path = [](std::string_view head, std::size_t count, char c, std::string_view tail) {
        std::string text(head);
        text.append(count, c);
        text += tail;
        return text;
    };
    // 1 + 800 + 1 = 802 characters. Adding 193 letters and ".xml" gives 999, and the output, 995 +
    // ".sup", is 999 too.
    const std::string dir = path("/", 800, 'd', "/");  // 802 characters
    const struct {
        const char* name;
        std::string program;
        std::string script;
        RunPathsStatus status;
    } cases[] = {
        // Script path of 999 characters whose output is 999 too.
        {"script 999", "kolvar", path(dir, 193, 's', ".xml"), RunPathsStatus::Derived},
        {"script 1000", "kolvar", path(dir, 194, 's', ".xml"), RunPathsStatus::ScriptPathTooLong},
        // No extension: the output is the script path and ".sup".
        {"output 999", "kolvar", path(dir, 193, 's', ""), RunPathsStatus::Derived},
        {"output 1000", "kolvar", path(dir, 194, 's', ""), RunPathsStatus::ScriptPathTooLong},
        {"base name 255", "kolvar", path("d/", 255, 'n', ".xml"), RunPathsStatus::Derived},
        {"base name 256", "kolvar", path("d/", 256, 'n', ".xml"), RunPathsStatus::ScriptPathTooLong},
        {"program dir 999", path("", 998, 'b', "/kolvar"), "s.xml", RunPathsStatus::Derived},
        {"program dir 1000", path("", 999, 'b', "/kolvar"), "s.xml", RunPathsStatus::ProgramPathTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunPaths paths;
        ASSERT_EQ(deriveRunPaths(c.program, c.script, paths), c.status);
        if (c.status != RunPathsStatus::Derived) continue;
        const std::size_t dot = c.script.rfind('.');
        const std::size_t slash = c.script.rfind('/');
        // A dot counts as an extension only after the last slash, the same rule the "/a.b/c" case
        // above relies on.
        const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string stem = extension ? c.script.substr(0, dot) : c.script;
        EXPECT_EQ(paths.scriptPath, c.script);
        EXPECT_EQ(paths.outputPath, stem + ".sup");
        // The expected program directory keeps its trailing slash, so rfind plus one includes it.
        EXPECT_EQ(paths.programDir, c.program.substr(0, c.program.rfind('/') + 1));
    }
}

TEST(RunPaths, ReportsThePathThatDoesNotFit) {
    RunPaths paths;
    // 997 characters fit, but without an extension the output needs 1001.
    const std::string noExtension = std::string(796, 'd') + "/" + std::string(200, 'x');
    EXPECT_EQ(deriveRunPaths("kolvar", noExtension, paths), RunPathsStatus::ScriptPathTooLong);
    // 792 + 1 + 200 + 4 = 997. The ".xml" is replaced by ".sup", so the output stays 997.
    const std::string withExtension = std::string(792, 'd') + "/" + std::string(200, 'x') + ".xml";
    EXPECT_EQ(deriveRunPaths("kolvar", withExtension, paths), RunPathsStatus::Derived);
    EXPECT_EQ(paths.outputPath.size(), 997u);
    const std::string longName = "d/" + std::string(256, 'n') + ".xml";
    EXPECT_EQ(deriveRunPaths("kolvar", longName, paths), RunPathsStatus::ScriptPathTooLong);
    // The directory part is 1000 letters plus "/", over the 999 a program directory may hold.
    const std::string longProgram = std::string(1000, 'b') + "/kolvar";
    EXPECT_EQ(deriveRunPaths(longProgram, "s.xml", paths), RunPathsStatus::ProgramPathTooLong);
}

}  // namespace
}  // namespace kolvar
