// kolvar-inspect's command line: what it prints, the files it writes and
// its exit codes.
#include "inspect/inspect_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "inspect/options.h"
#include "inspect/report.h"
#include "platform/png_decoder.h"
#include "support/pgs_film.h"
#include "support/png_reader.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kolvar::test {
namespace {

using inspect::runInspect;

// What one run left behind: its exit code and all the text sent to the console's output and error
// streams.
struct InspectOutput {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the command without an interrupt source, so only the arguments and the files they name
// decide the result.
InspectOutput inspectWith(const std::vector<std::string>& arguments) {
    RecordingConsole console;
    const int exitCode = runInspect(arguments, console);
    return {exitCode, console.outText(), console.errText()};
}

// Writes the stream's bytes unchanged into dir under name and returns the path dir.write gives
// back, which the tests pass as the stream argument.
std::string writeStream(const TempDir& dir, const std::string& name, const Bytes& stream) {
    return dir.write(name, std::string(stream.begin(), stream.end()));
}

// The printed report must equal textReport of inspectStream with default options byte for byte,
// and the same holds for --json with jsonReport, so the command adds nothing and drops nothing.
TEST(InspectRun, PrintsTheReportAndExitsZeroForAFilmWithoutErrors) {
    TempDir dir;
    const Film film = makeFilm(12);
    const std::string path = writeStream(dir, "film.sup", film.stream);
    const InspectOutput text = inspectWith({path});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, inspect::textReport(inspect::inspectStream(film.stream, {})));
    EXPECT_EQ(text.err, "");
    const InspectOutput json = inspectWith({"--json", path});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, inspect::jsonReport(inspect::inspectStream(film.stream, {})));
}

// Two subtitles make four display sets, so cutting the last five bytes lands inside display set 4,
// the second clear set; any error gives exit code 1 while the report still goes to standard
// output.
TEST(InspectRun, ExitsOneWhenTheStreamHasErrors) {
    TempDir dir;
    Bytes stream = makeFilm(2).stream;
    stream.resize(stream.size() - 5);
    const InspectOutput run = inspectWith({writeStream(dir, "cut.sup", stream)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("\nError: display set 4 at 0:00:04.504: byte "), std::string::npos) << run.out;
}

// Exit code 2 covers bad arguments and inputs or outputs that cannot be used; only argument errors
// append the usage text, while read and write failures give the system's reason alone.
TEST(InspectRun, ExitsTwoWhenItCannotInspect) {
    TempDir dir;
    const std::string usage =
        "Usage: kolvar-inspect FILE.sup [--png DIR] [--sheet FILE.png] [--json] [--all] [--video WxH]\n"
        "                      [--colours auto|kolvar|bt601|bt709] [--against FILE.xml]\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string stream = writeStream(dir, "film.sup", makeFilm(1).stream);
    // The cases: no stream, a --video size lacking the x or with a zero side, an unknown colour
    // name, an option missing its value, an unknown option, a second stream, a missing file, a
    // directory, a device, an unwritable sheet path and a --png path that is a file.
    const Case cases[] = {
        {{}, "Error: no stream given\n" + usage},
        {{stream, "--video", "1920"}, "Error: --video wants WIDTHxHEIGHT, for example 1920x1080\n" + usage},
        {{stream, "--video", "0x1080"}, "Error: --video wants WIDTHxHEIGHT, for example 1920x1080\n" + usage},
        {{stream, "--colours", "srgb"}, "Error: --colours wants auto, kolvar, bt601 or bt709\n" + usage},
        {{stream, "--png"}, "Error: --png wants a value\n" + usage},
        {{stream, "--fast"}, "Error: unexpected argument --fast\n" + usage},
        {{stream, stream}, "Error: unexpected argument " + stream + "\n" + usage},
        {{dir.file("missing.sup")},
         "Error: " + dir.file("missing.sup") + " cannot be read: No such file or directory\n"},
        {{dir.path().string()}, "Error: " + dir.path().string() + " cannot be read: Is a directory\n"},
        {{"/dev/null"}, "Error: /dev/null cannot be read: not a regular file\n"},
        {{stream, "--sheet", dir.file("no/such/dir/sheet.png")},
         "Error: the sheet " + dir.file("no/such/dir/sheet.png") +
             " could not be written: No such file or directory\n"},
        {{stream, "--png", stream},
         "Error: the pictures could not be written to " + stream + ": Not a directory; nothing in it was changed\n"},
    };
    // Every case must exit 2 and its whole error text must match, usage lines included.
    for (const Case& c : cases) {
        const InspectOutput run = inspectWith(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
}

// --help or -h wins wherever it stands, even beside a missing file or an unknown option: exit 0,
// nothing on the error stream and the usage text first.
TEST(InspectRun, HelpAndVersionAnswerWhateverElseTheLineHolds) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-h"}, {"--help"}, {"missing.sup", "--json", "--help"}, {"--colours", "bt709", "-h", "--nonsense"}}) {
        const InspectOutput run = inspectWith(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        // rfind from position 0 can only match kUsage at the very start of the output.
        EXPECT_EQ(run.out.rfind(inspect::kUsage, 0), 0u) << run.out;
        // Every option on a line of its own.
        for (const char* option : {"--json", "--all", "--png DIR", "--sheet FILE.png", "--video WxH", "--colours NAME",
                                   "-h, --help", "--version"})
            EXPECT_NE(run.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    // --version before a file that does not exist still prints only the name and KOLVAR_VERSION,
    // joined as one string literal, and exits 0.
    const InspectOutput version = inspectWith({"--version", "missing.sup"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "kolvar-inspect " KOLVAR_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// The film's window at 760,992 400x48 fits 1280 across (760 + 400 = 1160) but not 720 down (992 +
// 48 = 1040), so the run reports errors and exits 1.
TEST(InspectRun, VideoSizeOptionChecksPositionsAgainstIt) {
    TempDir dir;
    const std::string path = writeStream(dir, "film.sup", makeFilm(1).stream);
    const InspectOutput run = inspectWith({path, "--video", "1280x720"});
    EXPECT_EQ(run.exitCode, 1);
    // Repeated findings fold into one line with their count: the 3 errors are two window-limit
    // ones and one object placement, the 6 warnings the size mismatch, the window wait and four
    // DTS-before-composition ones.
    EXPECT_EQ(run.out,
              "#1 0:00:01.001 dts 0:00:00.936 | composition 0 epoch start | window 1 at 760,992 400x48 | object 0 at "
              "760,992 400x48 forced, palette 0 | palette 0 v0 240 entries | 9179 bytes\n"
              "Warning: display set 1 at 0:00:01.001: the composition is for a 1920x1080 video, not 1280x720\n"
              "Error: display set 1 at 0:00:01.001: [window limits] window 1 at 760,992 400x48 reaches outside the "
              "1280x720 video (2 times, in 2 display sets: 1, 2; --all lists every one)\n"
              "Error: display set 1 at 0:00:01.001: [object placement] object 0 at 760,992 400x48 reaches outside the "
              "1280x720 video\n"
              "Warning: display set 1 at 0:00:01.001: [window wait] window segment at byte 32 waits 5742 ticks from "
              "its DTS to its PTS, more than twice the plane clear (5184)\n"
              "Warning: display set 1 at 0:00:01.001: [DTS before composition] palette segment at byte 55 has DTS 0, "
              "before the composition's DTS 0:00:00.936 (4 times, in 2 display sets: 1, 2; --all lists every one)\n"
              "#2 0:00:02.502 dts 0:00:02.501 | composition 1 normal | window 1 at 760,992 400x48 | no object | 60 "
              "bytes\n"
              "Summary: 1 subtitle shown (1 forced) in 2 display sets, first at 0:00:01.001, last display set at "
              "0:00:02.502; largest object 400x48 (display set 1); 9239 bytes\n"
              "3 errors, 6 warnings, 0 notes\n");
}

// The film's subtitles, eight segments each, in reverse order.
Bytes reversedSubtitles(const Bytes& stream) {
    // Splits the stream into segments by reading each 13-byte header, starting a new group at
    // every eighth segment, one group per subtitle.
    std::vector<Bytes> subtitles;
    std::size_t offset = 0;
    for (int segment = 0; offset < stream.size(); ++segment) {
        if (segment % 8 == 0) subtitles.emplace_back();
        // Bytes 11 and 12 of the header hold the payload size, high byte first; a 17-byte payload
        // makes a 30-byte segment.
        const std::size_t size = 13 + (static_cast<std::size_t>(stream[offset + 11]) << 8 | stream[offset + 12]);
        subtitles.back().insert(subtitles.back().end(), stream.begin() + static_cast<std::ptrdiff_t>(offset),
                                stream.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
    }
    Bytes reversed;
    // Groups are joined last first, so the subtitles play backwards in the stream.
    for (auto it = subtitles.rbegin(); it != subtitles.rend(); ++it) reversed = reversed + *it;
    return reversed;
}

// Pictures are numbered by time, not stream order: 0001.png must be the earliest subtitle,
// compared with film.subtitles[0], though the stream holds it last.
TEST(InspectRun, WritesPicturesNamedInTimeOrderAndTheSheet) {
    TempDir dir;
    const Film film = makeFilm(3);
    const std::string path = writeStream(dir, "film.sup", reversedSubtitles(film.stream));
    const std::string pictures = dir.file("pictures");
    const InspectOutput run = inspectWith({path, "--png", pictures, "--sheet", dir.file("sheet.png")});
    EXPECT_EQ(run.exitCode, 1);  // time goes backwards
    // Drawing in the same pass changes nothing in the report.
    EXPECT_EQ(run.out, inspect::textReport(inspect::inspectStream(reversedSubtitles(film.stream), {})));
    // The counts of written pictures and sheet cells go to the error stream as Info lines.
    EXPECT_EQ(run.err, "Info: 3 pictures written to " + pictures + "\nInfo: sheet of 3 subtitles written to " +
                           dir.file("sheet.png") + "\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0001.png", "0002.png", "0003.png"}));
    for (std::size_t k = 0; k < 3; ++k) {
        const DecodedPng png = decodePng((pictures + "/" + names[k]).c_str());
        ASSERT_EQ(png.status, PngStatus::Decoded);
        EXPECT_EQ(static_cast<std::int32_t>(png.width), film.subtitles[k].picture.width) << names[k];
    }
    EXPECT_TRUE(readPngAsRgba(dir.file("sheet.png")).read);
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    // Only file names are kept, without the folder path; directories and links are listed like any
    // other entry.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The film of one subtitle with a palette-only update halfway through it
// that fades every entry the subtitle can use to half its alpha.
Bytes filmWithAFade() {
    // Places an extra display set between the subtitle's show set and its clear set.
    const Film film = makeFilm(1);
    const FilmSubtitle& s = film.subtitles[0];
    std::size_t clearSet = 0;  // the sixth segment begins the clear set
    // Adds up the sizes of the first five segments, the show set, to reach the offset where the
    // clear set begins.
    for (int segment = 0; segment < 5; ++segment)
        clearSet += 13 + (static_cast<std::size_t>(film.stream[clearSet + 11]) << 8 | film.stream[clearSet + 12]);
    // Halfway between start and end in milliseconds, turned into 90 kHz ticks by multiplying by
    // 90.
    const auto pts = static_cast<std::uint32_t>((s.startMs + s.endMs) / 2 * 90);
    Bytes entries;
    // Entries 0 to 254, five bytes each: id, Y, Cr, Cb and alpha 0x80; entry 255 is left out.
    for (std::uint32_t id = 0; id < 255; ++id)
        entries = entries + fields({{id, 1}, {128, 1}, {128, 1}, {128, 1}, {0x80, 1}});
    // A composition flagged as a palette-only update (0x80 in its sixth field) that keeps object 0
    // in window 1 at the subtitle's place, then palette 0 at version 1 and an end segment, all
    // decoded 90 ticks, one millisecond, before the PTS.
    const Bytes update =
        segment(0x16, pts, pts - 90,
                fields({{1920, 2}, {1080, 2}, {0x10, 1}, {2, 2}, {0, 1}, {0x80, 1}, {0, 1}, {1, 1}, {0, 2}, {1, 1},
                        {0, 1}, {static_cast<std::uint32_t>(s.x), 2}, {static_cast<std::uint32_t>(s.y), 2}})) +
        segment(0x14, pts - 90, pts - 90, fields({{0, 1}, {1, 1}}) + entries) + segment(0x80, pts - 90, pts - 90, {});
    const auto split = film.stream.begin() + static_cast<std::ptrdiff_t>(clearSet);
    // The new set is spliced in with the bytes before and after it unchanged.
    return Bytes(film.stream.begin(), split) + update + Bytes(split, film.stream.end());
}

// A palette update that changes the picture gets a picture of its own, numbered after the
// subtitle, and the sheet counts it apart from the subtitles.
TEST(InspectRun, APaletteChangeIsAPictureOfItsOwn) {
    TempDir dir;
    const std::string path = writeStream(dir, "fade.sup", filmWithAFade());
    const std::string pictures = dir.file("pictures");
    const InspectOutput run = inspectWith({path, "--png", pictures, "--sheet", dir.file("sheet.png")});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.err, "Info: 2 pictures written to " + pictures + "\nInfo: sheet of 1 subtitle and 1 palette change "
                       "written to " + dir.file("sheet.png") + "\n");
    EXPECT_EQ(namesIn(pictures), (std::vector<std::string>{"0001.png", "0002.png"}));
    const DecodedPng faded = decodePng((pictures + "/0002.png").c_str());
    ASSERT_EQ(faded.status, PngStatus::Decoded);
    // Starting at byte 3 and stepping by 4 reads each pixel's alpha: faded pixels carry 0x80, and
    // those of the transparent entry stay 0.
    for (std::size_t k = 3; k < faded.rgba.size(); k += 4)
        ASSERT_TRUE(faded.rgba[k] == 0x80 || faded.rgba[k] == 0) << k;
}

// Of the earlier entries only 0004.png, 0005.png and 00001.png go and 0001.png is replaced by a
// real picture; the folder 0009.png, the link 0006.png, 012.png and names with other endings or
// prefixes stay.
TEST(InspectRun, PicturesOfAnEarlierLongerRunGoAndNothingElse) {
    TempDir dir;
    const std::string pictures = dir.file("pictures");
    std::filesystem::create_directories(pictures + "/0009.png");  // a folder: not ours
    for (const char* name : {"0001.png", "0004.png", "00001.png", "0005.png", "012.png", "0002.jpg", "notes.txt",
                             "0003.png.bak", "a0001.png"})
        dir.write("pictures/" + std::string(name), "earlier");
    // A link named like a picture, pointing at notes.txt, which the run must not remove.
    std::filesystem::create_symlink(dir.file("pictures/notes.txt"), pictures + "/0006.png");
    const std::string path = writeStream(dir, "film.sup", makeFilm(3).stream);
    const InspectOutput run = inspectWith({path, "--png", pictures});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Info: 3 pictures written to " + pictures + "\n");
    EXPECT_EQ(namesIn(pictures), (std::vector<std::string>{"0001.png", "0002.jpg", "0002.png", "0003.png",
                                                           "0003.png.bak", "0006.png", "0009.png", "012.png",
                                                           "a0001.png", "notes.txt"}));
    EXPECT_EQ(decodePng((pictures + "/0001.png").c_str()).status, PngStatus::Decoded);

    // A stream that shows nothing leaves none of them, and a new folder
    // is made all the same.
    const Bytes film = makeFilm(1).stream;
    // 9179 is the byte count the report gives makeFilm(1)'s first display set, so this keeps only
    // the clear set.
    const std::string clearOnly = writeStream(dir, "clear.sup", Bytes(film.begin() + 9179, film.end()));  // no show set
    EXPECT_EQ(inspectWith({clearOnly, "--png", pictures}).err, "Info: 0 pictures written to " + pictures + "\n");
    EXPECT_EQ(namesIn(pictures), (std::vector<std::string>{"0002.jpg", "0003.png.bak", "0006.png", "0009.png",
                                                           "012.png", "a0001.png", "notes.txt"}));
    // A --png folder that does not yet exist is created even when no picture is written.
    EXPECT_EQ(inspectWith({clearOnly, "--png", dir.file("new")}).err,
              "Info: 0 pictures written to " + dir.file("new") + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("new")));
}

// An interrupt requested before the run starts must end it with 128 + SIGTERM, print nothing on
// standard output and leave every output as found: the earlier pictures keep their text and no
// sheet appears.
TEST(InspectRun, AnInterruptLeavesEveryOutputAsItWas) {
    TempDir dir;
    const std::string pictures = dir.file("pictures");
    std::filesystem::create_directories(pictures);
    dir.write("pictures/0001.png", "earlier");
    dir.write("pictures/0002.png", "earlier");
    const std::string path = writeStream(dir, "film.sup", makeFilm(3).stream);
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{path}, "Error: interrupted\n"},
        {{path, "--png", pictures}, "Error: interrupted; " + pictures + " was left as it was\n"},
        {{path, "--png", pictures, "--sheet", dir.file("sheet.png")},
         "Error: interrupted; " + pictures + " and " + dir.file("sheet.png") + " were left as they were\n"},
    };
    for (const Case& c : cases) {
        // A fresh source for each case, so one request cannot carry into the next.
        InterruptSource interrupt;
        interrupt.request(SIGTERM);
        RecordingConsole console;
        // 128 plus the signal number, 143 where SIGTERM is 15.
        EXPECT_EQ(runInspect(c.arguments, console, &interrupt), 128 + SIGTERM);
        EXPECT_EQ(console.outText(), "");
        EXPECT_EQ(console.errText(), c.err);
        EXPECT_EQ(namesIn(pictures), (std::vector<std::string>{"0001.png", "0002.png"}));
        EXPECT_EQ(readFile(pictures + "/0001.png"), "earlier");
        EXPECT_FALSE(std::filesystem::exists(dir.file("sheet.png")));
    }
}

}  // namespace
}  // namespace kolvar::test
