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

namespace kolvar {
namespace {

using test::RecordingConsole;

using test::readFile;
using test::TempDir;

const std::string kBanner =
    "==============================================\n"
    "kolvar " KOLVAR_VERSION "\n"
    "Converts a subtitle script with PNG pictures into a Blu-ray PGS (.sup) stream\n"
    "==============================================\n"
    "\n";

struct Transcript {
    int exitCode;
    std::string out;
    std::string err;
    std::vector<std::string> pauses;
};

// Runs the program in-process. The bare program name leaves the working
// directory alone, so tests pass absolute paths.
Transcript run(std::vector<std::string> args) {
    args.insert(args.begin(), "kolvar");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    RecordingConsole console;
    const int code = runKolvar(static_cast<int>(argv.size()), argv.data(), console);
    return {code, console.outText(), console.errText(), console.pauses()};
}

const std::vector<std::string> kWaitWait = {"wait 3000", "wait 3000"};
const std::vector<std::string> kWaitKey = {"wait 3000", "key"};

TEST(Run, WrongArgumentCountPrintsUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        const Transcript t = run(args);
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.out, kBanner + "usage: kolvar.exe src.xml\n");
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.pauses, kWaitWait);
    }
}

TEST(Run, HelpSwitchPrintsHelpAndWaitsForAKey) {
    const Transcript t = run({"-h"});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.pauses, kWaitKey);
    ASSERT_EQ(t.out.rfind(kBanner, 0), 0u);
    const std::string help = t.out.substr(kBanner.size());
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 17);
    EXPECT_EQ(help.rfind("Syntax: kolvar <xmlfile> \n\nXML structure:\n\nFOR EXAMPLE\n"
                         "<kolvar resolution=\"1920,1080\"defaultoffset=\"0,920\">\n",
                         0),
              0u);
    EXPECT_NE(help.find("view:          Subtitles will be forced to display if this property is \"forced\".\n"
                        "image:         This image should have less than 256 colors.\n\n"),
              std::string::npos);
}

TEST(Run, OtherSpellingsOfHelpAreScriptPaths) {
    for (const char* arg : {"-H", "--h", "/h"}) {
        const Transcript t = run({arg});
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.err, std::string("Error: xml file \"") + arg + "\" opening faild\n");
        EXPECT_EQ(t.pauses, kWaitKey);
    }
}

TEST(Run, ConvertsAScriptIntoAnOutputFile) {
    TempDir dir;
    const std::string script = dir.write("movie.en.xml",
                                         "<kolvar resolution=\"1280,720\">\n"
                                         "  <subtitle starttime=\"00:00:01.000\" endtime=\"00:00:02.000\" "
                                         "image=\"missing1.png\" />\n"
                                         "  <subtitle starttime=\"00:00:03.000\" endtime=\"00:00:04.500\" "
                                         "view=\"forced\" image=\"missing2.png\" />\n"
                                         "</kolvar>\n");
    const std::string output = dir.file("movie.en.sup");
    dir.write("movie.en.sup", "old content");
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(t.out, kBanner +
                         "Info: parsing xml ...\n"
                         "Info: loading xml completed\n\n"
                         "Info: including subtitle 1... (0:00:01.000 - 0:00:02.000)\n"
                         "Info: including subtitle 2... (0:00:03.000 - 0:00:04.500 forced)\n"
                         "Complete !\n");
    EXPECT_EQ(t.pauses, kWaitWait);
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(readFile(output), "");  // an existing output is overwritten
}

TEST(Run, EmptyScriptsGiveAnEmptyOutput) {
    TempDir dir;
    for (const char* content : {"", "<kolvar resolution=\"1920,1080\"></kolvar>"}) {
        const std::string script = dir.write("empty", content);  // no extension
        const Transcript t = run({script});
        EXPECT_EQ(t.exitCode, 0);
        EXPECT_EQ(t.out, kBanner + "Info: parsing xml ...\nInfo: loading xml completed\n\nComplete !\n");
        EXPECT_TRUE(std::filesystem::exists(dir.file("empty.sup")));
    }
}

TEST(Run, ScriptFailuresEndWithCode1AndLeaveTheOutputAlone) {
    TempDir dir;
    std::string tooMany = "<kolvar>";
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

    const std::string missing = dir.file("nothing.xml");
    const Transcript t = run({missing});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.out, kBanner);
    EXPECT_EQ(t.err, "Error: xml file \"" + missing + "\" opening faild\n");
    EXPECT_EQ(t.pauses, kWaitKey);
    EXPECT_FALSE(std::filesystem::exists(dir.file("nothing.sup")));
}

TEST(Run, OutputThatCannotBeOpenedEndsWithCode0) {
    TempDir dir;
    const std::string script = dir.write("s.xml", "<kolvar />");
    std::filesystem::create_directory(dir.file("s.sup"));
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.out, kBanner + "Info: parsing xml ...\nInfo: loading xml completed\n\n" +
                         "Error: the sup file \"" + dir.file("s.sup") + "\" could not be opened\n");
    EXPECT_EQ(t.pauses, kWaitKey);
}

TEST(Run, RefusesPathsLongerThanItsFields) {
    TempDir dir;
    // "/" and 999 letters, built without operator+ (GCC 12 warns wrongly on
    // a literal plus a temporary string here).
    std::string longPath(1000, 'p');
    longPath.front() = '/';
    const Transcript t = run({longPath});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.out, kBanner + "Error: the path \"" + longPath + "\" is too long (at most 999 characters)\n");
    EXPECT_EQ(t.pauses, std::vector<std::string>{"wait 3000"});
}

// Opaque pixels of `colours` distinct colours in a pattern that defeats
// run-length coding.
RgbaImage noisePicture(int width, int height, int colours) {
    RgbaImage picture = test::makeBlankImage(width, height);
    for (int i = 0; i < width * height; ++i) {
        const int c = (i * 7919) % colours;
        std::uint8_t* p = picture.pixels.data() + static_cast<std::size_t>(i) * 4;
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = 9;
        p[3] = 255;
    }
    return picture;
}

TEST(Run, SkipsRefusedPicturesAndGoesOn) {
    TempDir dir;
    ASSERT_TRUE(test::writePng(dir.file("a.png"), test::makeTextLine(200, 30, test::TextStyle::Plain)));
    ASSERT_TRUE(test::writePng(dir.file("many.png"), noisePicture(20, 20, 300)));
    ASSERT_TRUE(test::writePng(dir.file("busy.png"), noisePicture(400, 100, 200)));
    const std::string script = dir.write("film.xml",
                                         "<kolvar>\n"
                                         "<subtitle starttime=\"00:00:01.000\" image=\"a.png\" />\n"
                                         "<subtitle starttime=\"00:00:02.000\" image=\"missing.png\" />\n"
                                         "<subtitle starttime=\"00:00:03.000\" image=\"many.png\" />\n"
                                         "<subtitle starttime=\"00:00:04.000\" image=\"busy.png\" />\n"
                                         "<subtitle starttime=\"00:00:05.000\" image=\"a.png\" />\n"
                                         "</kolvar>\n");
    const Transcript t = run({script});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.pauses, (std::vector<std::string>{"wait 3000", "key", "key", "wait 3000"}));
    const std::size_t first = t.out.find("Info: including subtitle 1");
    ASSERT_NE(first, std::string::npos);
    const std::string body = t.out.substr(first);
    // Every entry is numbered; only the included ones report their bitmap.
    const std::string expectedStart =
        "Info: including subtitle 1... (0:00:01.000 - 0:00:00.000)\n"
        "Info: the png file \"a.png\" has ";
    EXPECT_EQ(body.rfind(expectedStart, 0), 0u) << body;
    EXPECT_NE(body.find("Info: including subtitle 2... (0:00:02.000 - 0:00:00.000)\n"
                        "Info: including subtitle 3... (0:00:03.000 - 0:00:00.000)\n"
                        "Error: the png file \"many.png\" has more than 256 colors\n"
                        "Info: including subtitle 4... (0:00:04.000 - 0:00:00.000)\n"
                        "Info: the png file \"busy.png\" has 200 color(s); size: 400x100\n"
                        "Error: subtitle picture is very complicated. ("),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Info: subtitle 1 was included (bitmap: "), std::string::npos);
    EXPECT_NE(body.find("Info: subtitle 5 was included (bitmap: "), std::string::npos);
    for (const char* skipped : {"subtitle 2 was", "subtitle 3 was", "subtitle 4 was"})
        EXPECT_EQ(body.find(skipped), std::string::npos) << skipped;

    // Two subtitles of the same picture: two equal halves.
    const std::string stream = readFile(dir.file("film.sup"));
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.size() % 2, 0u);
    EXPECT_EQ(stream.substr(0, 2), "PG");
    EXPECT_EQ(stream.substr(stream.size() / 2, 2), "PG");
}

// A picture with transparency and more than 256 colours is reduced first:
// the two learning lines go to the error stream between the including line
// and the palette line, in that order.
TEST(Run, ReducedPictureReportsItsLearningBetweenItsLines) {
    TempDir dir;
    const RgbaImage picture = test::makeTextLine(400, 40, test::TextStyle::Outlined);
    ASSERT_TRUE(test::writePng(dir.file("soft.png"), picture));
    RgbaImage reduced = picture;
    Palette palette;
    const PaletteResult expected = buildPalette(reduced, palette);
    ASSERT_TRUE(expected.reduction.has_value());
    auto bitmap = std::make_unique<RleBitmap>();
    ASSERT_EQ(encodeRle(reduced, palette, *bitmap), RleStatus::Encoded);
    const std::string script =
        dir.write("film.xml", "<kolvar>\n<subtitle starttime=\"00:00:01.000\" image=\"soft.png\" />\n</kolvar>\n");
    const char* argv[] = {"kolvar", script.c_str()};
    test::RecordingConsole console;
    ASSERT_EQ(runKolvar(2, argv, console), 0);

    // The stream writes in order, as (stream, text).
    using Line = std::pair<char, std::string>;
    std::vector<Line> lines;
    for (const auto& event : console.events()) {
        if (event.kind == test::RecordingConsole::Kind::Out) lines.emplace_back('o', event.text);
        if (event.kind == test::RecordingConsole::Kind::Err) lines.emplace_back('e', event.text);
    }
    const auto including =
        std::find(lines.begin(), lines.end(), Line{'o', "Info: including subtitle 1... (0:00:01.000 - 0:00:00.000)\n"});
    ASSERT_EQ(std::distance(including, lines.end()), 6);  // "Complete !" last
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

TEST(RunPaths, ReportsThePathThatDoesNotFit) {
    RunPaths paths;
    // 997 characters fit, but without an extension the output needs 1001.
    const std::string noExtension = std::string(796, 'd') + "/" + std::string(200, 'x');
    EXPECT_EQ(deriveRunPaths("kolvar", noExtension, paths), RunPathsStatus::ScriptPathTooLong);
    const std::string withExtension = std::string(792, 'd') + "/" + std::string(200, 'x') + ".xml";
    EXPECT_EQ(deriveRunPaths("kolvar", withExtension, paths), RunPathsStatus::Derived);
    EXPECT_EQ(paths.outputPath.size(), 997u);
    const std::string longName = "d/" + std::string(256, 'n') + ".xml";
    EXPECT_EQ(deriveRunPaths("kolvar", longName, paths), RunPathsStatus::ScriptPathTooLong);
    const std::string longProgram = std::string(1000, 'b') + "/kolvar";
    EXPECT_EQ(deriveRunPaths(longProgram, "s.xml", paths), RunPathsStatus::ProgramPathTooLong);
}

}  // namespace
}  // namespace kolvar
