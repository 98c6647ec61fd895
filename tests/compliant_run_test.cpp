// Whole runs in the compliant layout, in-process: how the layout is chosen
// (options, attributes, each input's default), what it does to pictures and
// times that do not fit the decoding rules, and that its streams pass every
// check of kolvar-inspect.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "driver/compliant_commit.h"
#include "driver/run.h"
#include "image/picture_fit.h"
#include "inspect/inspection.h"
#include "support/png_writer.h"
#include "support/run_transcript.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::kBanner;
using test::Transcript;

Transcript run(std::vector<std::string> args, const char* threads = nullptr) {
    return test::runInProcess(std::move(args), {.threadsVariable = threads});
}

std::string subtitle(const char* start, const char* end, const char* image, const char* offset = "100,900") {
    return std::string("<subtitle starttime=\"") + start + "\" endtime=\"" + end + "\" offset=\"" + offset +
           "\" image=\"" + image + "\" />\n";
}

std::string script(const std::string& subtitles, const std::string& attributes = "") {
    return "<kolvar" + attributes + ">\n" + subtitles + "</kolvar>\n";
}

std::string bdnFile(const std::string& events, const char* format = "VideoFormat=\"1080p\" FrameRate=\"25\"") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BDN Version=\"0.93\">\n<Description>\n<Format ") +
           format + " DropFrame=\"False\"/>\n</Description>\n<Events>\n" + events + "</Events>\n</BDN>\n";
}

std::string event(const char* in, const char* out, const std::string& graphics) {
    return std::string("<Event InTC=\"") + in + "\" OutTC=\"" + out + "\" Forced=\"False\">" + graphics +
           "</Event>\n";
}

std::string graphic(const char* name, int x, int y) {
    return "<Graphic X=\"" + std::to_string(x) + "\" Y=\"" + std::to_string(y) + "\">" + name + "</Graphic>";
}

inspect::Inspection inspected(const std::string& stream) {
    const std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
    return inspect::inspectStream(bytes, {});
}

// The objects of the display sets that show a subtitle, in stream order.
std::vector<inspect::ShownObject> shownObjects(const inspect::Inspection& stream) {
    std::vector<inspect::ShownObject> objects;
    for (const inspect::DisplaySetRecord& set : stream.sets)
        if (set.shown()) objects.insert(objects.end(), set.objects.begin(), set.objects.end());
    return objects;
}

// Every finding of the stream's checks, one line each, for a message that
// says which failed.
std::string findingsText(const inspect::Inspection& stream) {
    std::string text;
    for (const inspect::Finding& finding : stream.findings.list())
        if (finding.severity != inspect::Severity::Note) text += finding.text + "\n";
    return text;
}

void expectNoErrorOrWarning(const inspect::Inspection& stream) {
    EXPECT_EQ(stream.findings.count(inspect::Severity::Error), 0u) << findingsText(stream);
    EXPECT_EQ(stream.findings.count(inspect::Severity::Warning), 0u) << findingsText(stream);
}

// A picture of width x height with one opaque orange pixel in each corner:
// it cannot be cut, and it compresses to almost nothing.
RgbaImage corners(std::int32_t width, std::int32_t height) {
    RgbaImage picture = test::makeBlankImage(width, height);
    for (std::int32_t r : {0, height - 1})
        for (std::int32_t k : {0, width - 1}) {
            std::uint8_t* pixel = picture.row(r) + k * 4;
            pixel[0] = 255;
            pixel[1] = 140;
            pixel[3] = 255;
        }
    return picture;
}

// A 300x100 picture whose only visible pixels span 200x40 at 50,30.
RgbaImage lineWithMargins() {
    const RgbaImage line = corners(200, 40);
    RgbaImage picture = test::makeBlankImage(300, 100);
    for (std::int32_t r = 0; r < line.height; ++r)
        std::copy_n(line.row(r), line.width * 4, picture.row(30 + r) + 50 * 4);
    return picture;
}

class CompliantRunTest : public ::testing::Test {
protected:
    CompliantRunTest() {
        test::writePng(dir.file("margins.png"), lineWithMargins());
        test::writePng(dir.file("line.png"), test::makeTextLine(200, 40, test::TextStyle::Plain, 2));
    }

    // The objects shown by the stream written beside `input`.
    std::vector<inspect::ShownObject> objectsOf(const std::string& sup) const {
        return shownObjects(inspected(test::readFile(dir.file(sup))));
    }

    test::TempDir dir;
};

// Which layout a run takes: classic for scripts unless asked (by the tag or
// the command line, which wins), compliant for BDN files unless asked. The
// classic layout shows the picture whole; the compliant one cuts it to its
// visible 200x40 line, where it was.
TEST_F(CompliantRunTest, TheLayoutFollowsTheOptionTheAttributeAndTheInput) {
    const std::string plain = dir.write("plain.xml", script(subtitle("0:00:01.000", "0:00:02.000", "margins.png")));
    const std::string tagged = dir.write(
        "tagged.xml", script(subtitle("0:00:01.000", "0:00:02.000", "margins.png"), " layout=\"compliant\""));
    const std::string bdn = dir.write("film.xml", bdnFile(event("00:00:01:00", "00:00:02:00",
                                                                graphic("margins.png", 100, 900))));
    const struct {
        std::vector<std::string> args;
        const char* sup;
        bool compliant;
    } cases[] = {
        {{plain}, "plain.sup", false},
        {{"--layout", "compliant", plain}, "plain.sup", true},
        {{tagged}, "tagged.sup", true},
        {{"--layout=classic", tagged}, "tagged.sup", false},
        {{bdn}, "film.sup", true},
        {{"--layout", "classic", bdn}, "film.sup", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Transcript t = run(c.args);
        ASSERT_EQ(t.exitCode, 0) << t.out << t.err;
        const std::vector<inspect::ShownObject> objects = objectsOf(c.sup);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].x, c.compliant ? 150 : 100);
        EXPECT_EQ(objects[0].y, c.compliant ? 930 : 900);
        EXPECT_EQ(objects[0].width, c.compliant ? 200 : 300);
        EXPECT_EQ(objects[0].height, c.compliant ? 40 : 100);
    }

    // Colours default to auto under the compliant layout: BT.709 at 1080
    // lines, the same stream as asked for by name.
    ASSERT_EQ(run({tagged}).exitCode, 0);
    const std::string byDefault = test::readFile(dir.file("tagged.sup"));
    ASSERT_EQ(run({"--colours", "bt709", tagged}).exitCode, 0);
    EXPECT_EQ(test::readFile(dir.file("tagged.sup")), byDefault);
    ASSERT_EQ(run({"--colours", "bt601", tagged}).exitCode, 0);
    EXPECT_TRUE(test::readFile(dir.file("tagged.sup")) != byDefault);
}

// Unknown values and the contradiction with classic colours end the run
// before the output is touched, for both inputs.
TEST_F(CompliantRunTest, UnknownLayoutsAndClassicColoursAreRefused) {
    const std::string contradiction =
        "Error: colours \"classic\" contradicts layout \"compliant\": the compliant layout needs limited-range "
        "palettes, and classic colours are full range; choose colours \"auto\", \"bt601\" or \"bt709\", or layout "
        "\"classic\"\n";
    const std::string parsed = "Info: parsing xml ...\nInfo: loading xml completed\n\n";
    const std::string plain = dir.write("plain.xml", script(subtitle("0:00:01.000", "0:00:02.000", "line.png")));
    const std::string both = dir.write(
        "both.xml",
        script(subtitle("0:00:01.000", "0:00:02.000", "line.png"), " colours=\"classic\" layout=\"compliant\""));
    const std::string fancy =
        dir.write("fancy.xml", script(subtitle("0:00:01.000", "0:00:02.000", "line.png"), " layout=\"fancy\""));
    const std::string bdn = dir.write("film.xml", bdnFile(event("00:00:01:00", "00:00:02:00",
                                                                graphic("line.png", 100, 900))));
    const std::string huge = dir.write(
        "huge.xml", script(subtitle("0:00:01.000", "0:00:02.000", "line.png"),
                           " resolution=\"8000,4500\" layout=\"compliant\""));
    const std::string hugeBdn =
        dir.write("hugebdn.xml", bdnFile(event("00:00:01:00", "00:00:02:00", graphic("line.png", 100, 900)),
                                         "VideoFormat=\"8000x4500\" FrameRate=\"25\""));
    const std::string tooLarge =
        "Error: the 8000x4500 video is too large for the compliant layout: clearing its graphics plane takes 101250 "
        "ticks, and no display set may wait a second (90000 ticks) from its decoding to its time; choose the "
        "classic layout (--layout classic)\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--layout", "fancy", plain},
         "Error: --layout \"fancy\" is not known; --layout can be \"classic\" or \"compliant\"\n"
         "usage: kolvar.exe src.xml\n"},
        {{fancy}, parsed + "Error: layout=\"fancy\" in the kolvar tag is not known; layout can be \"classic\" or "
                           "\"compliant\"\n"},
        {{both}, parsed + contradiction},
        {{"--layout", "compliant", "--colours", "classic", plain}, parsed + contradiction},
        {{"--colours", "classic", both}, parsed + contradiction},
        {{"--colours", "classic", bdn}, contradiction},
        {{huge}, parsed + tooLarge},
        {{hugeBdn}, "Info: parsing BDN xml ...\n" + tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        for (const char* sup : {"plain.sup", "both.sup", "fancy.sup", "film.sup", "huge.sup", "hugebdn.sup"})
            dir.write(sup, "previous");
        const Transcript t = run(c.args);
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.out, kBanner + c.out);
        for (const char* sup : {"plain.sup", "both.sup", "fancy.sup", "film.sup", "huge.sup", "hugebdn.sup"})
            EXPECT_EQ(test::readFile(dir.file(sup)), "previous");
    }
    // The classic layout keeps classic colours, as asked.
    EXPECT_EQ(run({"--layout", "classic", "--colours", "classic", bdn}).exitCode, 0);
    EXPECT_EQ(run({"--layout", "classic", both}).exitCode, 0);
}

// What the compliant layout does to each picture, one subtitle per case
// after one that always shows: the object it becomes (or none), and the
// warning that says so.
TEST_F(CompliantRunTest, PicturesAreCutMovedPaddedOrRefused) {
    const RgbaImage frame = test::makeFullFrame(1920, 1080, 600, 60, test::TextStyle::Plain, 3);
    test::writePng(dir.file("frame.png"), frame);
    const std::optional<PixelBox> line = visibleBox(frame);
    ASSERT_TRUE(line);
    test::writePng(dir.file("clear.png"), test::makeBlankImage(40, 20));
    test::writePng(dir.file("dot.png"), corners(3, 2));
    test::writePng(dir.file("widest.png"), corners(4096, 10));
    test::writePng(dir.file("wide.png"), corners(4097, 10));
    test::writePng(dir.file("largest.png"), corners(2048, 2048));
    test::writePng(dir.file("big.png"), corners(2048, 2049));
    test::writePng(dir.file("huge.png"), corners(1930, 10));
    struct Object {
        std::int32_t x, y, width, height;
    };
    const struct {
        const char* image;
        const char* offset;
        const char* resolution;
        std::vector<Object> objects;  // of the case's subtitle; none when it is skipped
        std::string warnings;
    } cases[] = {
        // A full frame: its line, where it was.
        {"frame.png", "0,0", "1920,1080", {{line->x, line->y, line->width, line->height}}, ""},
        {"clear.png", "10,10", "1920,1080", {},
         "Warning: subtitle 2: the png file \"clear.png\" has no visible pixel (its alpha is 0 everywhere); the "
         "subtitle is skipped\n"},
        // Padded to 8x8, to the right and below, or back from the video's edge.
        {"dot.png", "10,20", "1920,1080", {{10, 20, 8, 8}}, ""},
        {"dot.png", "1917,1078", "1920,1080", {{1912, 1072, 8, 8}}, ""},
        {"margins.png", "1800,10", "1920,1080", {{1720, 40, 200, 40}},
         "Warning: subtitle 2: the visible 200x40 part of the png file \"margins.png\" at 1850,40 reaches outside "
         "the 1920x1080 video; it is moved inside, to 1720,40\n"},
        {"huge.png", "0,0", "1920,1080", {},
         "Warning: subtitle 2: the visible 1930x10 part of the png file \"huge.png\" is larger than the 1920x1080 "
         "video; the subtitle is skipped\n"},
        // The limits, on both sides: 4096 pixels a side, 4 MiB decoded.
        {"widest.png", "0,0", "4200,100", {{0, 0, 4096, 10}}, ""},
        {"wide.png", "0,0", "4200,100", {},
         "Warning: subtitle 2: its picture's visible part is 4097x10, more than 4096 pixels wide; decoders built "
         "to the Blu-ray model cannot show it, and the compliant layout skips the subtitle\n"},
        {"largest.png", "0,0", "3840,2160", {{0, 0, 2048, 2048}}, ""},
        {"big.png", "0,0", "3840,2160", {},
         "Warning: subtitle 2: its picture's visible part takes 4196352 bytes decoded, more than the 4194304 bytes "
         "(4 MiB) of the object buffer of decoders built to the Blu-ray model; the compliant layout skips the "
         "subtitle\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " at " + c.offset);
        const std::string input = dir.write(
            "case.xml", script(subtitle("0:00:01.000", "0:00:02.000", "line.png", "10,10") +
                                   subtitle("0:00:03.000", "0:00:04.000", c.image, c.offset),
                               std::string(" resolution=\"") + c.resolution + "\" layout=\"compliant\""));
        const Transcript t = run({input});
        EXPECT_EQ(t.exitCode, 0);
        std::string err = c.warnings + (c.objects.empty() ? "Warning: 1 of 2 subtitles were skipped\n" : "");
        if (std::string(c.resolution) == "4200,100")
            err = "Warning: the video size 4200x100 is not a Blu-ray video size (1920x1080, 1440x1080, 1280x720, "
                  "720x576, 720x480 or 3840x2160); it is written as it is, and disc authoring tools may refuse the "
                  "stream\n" + err;
        EXPECT_EQ(t.err, err);
        const std::vector<inspect::ShownObject> objects = objectsOf("case.sup");
        ASSERT_EQ(objects.size(), 1 + c.objects.size());
        for (std::size_t k = 0; k < c.objects.size(); ++k) {
            EXPECT_EQ(objects[k + 1].x, c.objects[k].x);
            EXPECT_EQ(objects[k + 1].y, c.objects[k].y);
            EXPECT_EQ(objects[k + 1].width, c.objects[k].width);
            EXPECT_EQ(objects[k + 1].height, c.objects[k].height);
        }
    }
}

// A subtitle shown later says why: its decoding, or the cut of a run that
// held the most code the writer keeps back.
TEST(CompliantWarnings, AShownLaterSubtitleSaysWhatMadeItLater) {
    const SubtitleName name{"subtitle 7", "subtitle"};
    ScheduleChange later{7, ScheduleChangeKind::ShownLater, 900};
    EXPECT_EQ(scheduleChangeWarning(name, later, false),
              "Warning: subtitle 7 is shown 900 ticks (10.0 ms) later than timed: its picture cannot be decoded in "
              "time within the players' decoding rules; it ends as timed\n");
    later.afterHeldCodeCut = true;
    EXPECT_EQ(scheduleChangeWarning(name, later, true),
              "Warning: subtitle 7 is shown 900 ticks (10.0 ms) later than timed: the subtitles back to back before "
              "it hold the most picture code (64 MiB) kept for one run of epochs, so it opens an epoch of its own\n");
}

// Decoders show palette entry 255 transparent: a picture of 256 colours
// gives up the one nearest another, with a warning, and its stream keeps
// every rule (an object drawing a visible entry 255 breaks one).
TEST_F(CompliantRunTest, APictureOfTwoHundredFiftySixColoursGivesUpOne) {
    RgbaImage colours = test::makeBlankImage(16, 16);
    for (std::int32_t i = 0; i < 256; ++i) {
        std::uint8_t* pixel = colours.row(i / 16) + (i % 16) * 4;
        pixel[0] = static_cast<std::uint8_t>(i);
        pixel[1] = static_cast<std::uint8_t>(255 - i);
        pixel[3] = 255;
    }
    test::writePng(dir.file("colours.png"), colours);
    const std::string input = dir.write(
        "colours.xml", script(subtitle("0:00:01.000", "0:00:02.000", "colours.png"), " layout=\"compliant\""));
    const Transcript t = run({input});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err,
              "Warning: subtitle 1: its picture has 256 colours, and the compliant layout keeps the last palette "
              "entry for transparency; the two nearest colours are made one\n");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("colours.sup")));
    expectNoErrorOrWarning(stream);
    ASSERT_FALSE(stream.sets.empty());
    ASSERT_EQ(stream.sets[0].palettes.size(), 1u);
    EXPECT_EQ(stream.sets[0].palettes[0].entries, 256u);  // 255 colours and the transparent entry
}

// An event's two pictures that reach outside the video move in together,
// keeping their places relative to each other: they stay apart.
TEST_F(CompliantRunTest, AnEventsPicturesMoveInsideTheVideoTogether) {
    test::writePng(dir.file("bar.png"), corners(300, 40));
    const std::string xml = dir.write(
        "apart.xml", bdnFile(event("00:00:01:00", "00:00:02:00",
                                   graphic("bar.png", 1400, 500) + graphic("bar.png", 1750, 520))));
    const Transcript t = run({xml});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err,
              "Warning: event 1 (InTC \"00:00:01:00\"): its pictures \"bar.png\" at 1400,500 and \"bar.png\" at "
              "1750,520 reach outside the 1920x1080 video; they are moved inside together, to 1270,500 and 1620,520\n");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("apart.sup")));
    expectNoErrorOrWarning(stream);
    const std::vector<inspect::ShownObject> objects = shownObjects(stream);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::make_pair(objects[0].x, objects[0].y), std::make_pair(1270, 500));
    EXPECT_EQ(std::make_pair(objects[1].x, objects[1].y), std::make_pair(1620, 520));
}

// Times the stream cannot carry are skipped; a subtitle that starts before
// the previous one ends cuts it short; one that does not start after the
// previous one is skipped. Each with its warning; the summary counts only
// what is in the stream.
TEST_F(CompliantRunTest, TimesThatCannotBeKeptAreSkippedOrCutShort) {
    const std::string input = dir.write(
        "times.xml", script(subtitle("0:00:01.000", "0:00:03.000", "line.png") +
                                subtitle("0:00:02.000", "0:00:04.000", "margins.png") +
                                subtitle("0:00:01.500", "0:00:05.000", "line.png") +
                                subtitle("0:00:06.000", "0:00:06.000", "line.png") +
                                subtitle("13:20:00.000", "13:20:01.000", "line.png"),
                            " timing=\"exact\" layout=\"compliant\""));
    const Transcript t = run({input});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err,
              "Warning: subtitle 2 starts at 0:00:02.000, before subtitle 1 ends at 0:00:03.000; that one now ends "
              "there, as the compliant layout shows one subtitle at a time\n"
              "Warning: subtitle 3 starts at 0:00:01.500, not after subtitle 2, which starts at 0:00:02.000; the "
              "compliant layout keeps subtitles in time order, and the subtitle is skipped\n"
              "Warning: subtitle 4 ends at 0:00:06.000, not after its start at 0:00:06.000; players will show it for "
              "no time or not at all\n"
              "Warning: subtitle 4 does not end after it starts; the compliant layout skips the subtitle\n"
              "Warning: subtitle 5 starts at 13:20:00.000, past the end of the stream's 32-bit 90 kHz clock at "
              "13:15:21.858; the compliant layout skips the subtitle\n"
              "Warning: 3 of 5 subtitles were skipped\n");
    const std::string out = t.out;
    EXPECT_NE(out.find("Info: subtitle 1 was included"), std::string::npos);
    EXPECT_NE(out.find("Info: subtitle 2 was included"), std::string::npos);
    for (const char* skipped : {"subtitle 3 was", "subtitle 4 was", "subtitle 5 was"})
        EXPECT_EQ(out.find(skipped), std::string::npos) << skipped;

    const inspect::Inspection stream = inspected(test::readFile(dir.file("times.sup")));
    expectNoErrorOrWarning(stream);
    std::vector<std::uint32_t> shownAt;
    for (const inspect::DisplaySetRecord& set : stream.sets)
        if (set.shown()) shownAt.push_back(set.pts);
    EXPECT_EQ(shownAt, (std::vector<std::uint32_t>{90000, 180000}));
}

// Where the writer cannot keep a subtitle's times within the rules, each
// change is a warning naming the subtitle and the ticks, and one left out
// counts among the skipped though it was said to be included. Three large
// pictures a few milliseconds apart: the second cannot be decoded in its
// four milliseconds, so the first stays until it can be cleared, and the
// third comes as soon as its picture is decoded.
TEST_F(CompliantRunTest, TheWritersChangesAreWarningsAndTheSummaryCountsWhatIsShown) {
    test::writePng(dir.file("big.png"), corners(1000, 500));
    const std::string input = dir.write(
        "burst.xml", script(subtitle("0:00:01.000", "0:00:02.000", "line.png") +
                                subtitle("0:00:02.000", "0:00:02.001", "big.png", "100,100") +
                                subtitle("0:00:02.001", "0:00:02.005", "big.png", "100,100") +
                                subtitle("0:00:02.005", "0:00:03.000", "margins.png"),
                            " timing=\"exact\" layout=\"compliant\""));
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        const Transcript t = run({input}, threads);
        EXPECT_EQ(t.exitCode, 0);
        EXPECT_NE(t.out.find("Info: subtitle 3 was included"), std::string::npos);
        // The ticks each warning gives are those of the stream.
        std::smatch later;
        const std::regex warnings(
            "Warning: subtitle 2 ends ([0-9]+) ticks \\([0-9.]+ ms\\) later than timed: the subtitle meant to "
            "replace it then was left out\n"
            "Warning: subtitle 3 cannot be shown within the players' decoding rules \\(too short for its "
            "picture's decoding, or in a burst the coded-data feed cannot carry\\); it is left out of the stream\n"
            "Warning: subtitle 4 is shown ([0-9]+) ticks \\([0-9.]+ ms\\) later than timed: its picture cannot be "
            "decoded in time within the players' decoding rules; it ends as timed\n"
            "Warning: 1 of 4 subtitles were skipped\n");
        ASSERT_TRUE(std::regex_match(t.err, later, warnings)) << t.err;
        const std::uint32_t endedLater = static_cast<std::uint32_t>(std::stoul(later[1]));
        const std::uint32_t shownLater = static_cast<std::uint32_t>(std::stoul(later[2]));
        EXPECT_GT(endedLater, 0u);
        EXPECT_GT(shownLater, 0u);
        const inspect::Inspection stream = inspected(test::readFile(dir.file("burst.sup")));
        expectNoErrorOrWarning(stream);
        std::vector<std::uint32_t> shownAt;
        std::vector<std::uint32_t> clearedAt;
        for (const inspect::DisplaySetRecord& set : stream.sets)
            (set.shown() ? shownAt : clearedAt).push_back(set.pts);
        EXPECT_EQ(shownAt, (std::vector<std::uint32_t>{90000, 180000, 180450 + shownLater}));
        // Subtitle 2 is cleared where it was to be replaced, later by the ticks said.
        EXPECT_NE(std::find(clearedAt.begin(), clearedAt.end(), 180090 + endedLater), clearedAt.end());
    }
}

// A subtitle whose back-to-back successor comes later stays until it is
// replaced: by a fraction of a frame (subtitle 1), or longer where clearing
// it would gain less than a frame (subtitle 2: its clear, after its window
// is written, would come but 2789 ticks sooner and hold the next one back
// more than that). Its later end is a warning, and a subtitle that is both
// shown later and ends later does not say it ends as timed.
TEST_F(CompliantRunTest, ASubtitleWhoseSuccessorComesLaterSaysItEndsLater) {
    test::writePng(dir.file("dots.png"), corners(200, 40));
    test::writePng(dir.file("big.png"), corners(1000, 500));
    const std::string input = dir.write(
        "late.xml", script(subtitle("0:00:01.000", "0:00:01.020", "dots.png", "100,900") +
                               subtitle("0:00:01.020", "0:00:01.025", "dots.png", "100,100") +
                               subtitle("0:00:01.025", "0:00:02.000", "big.png", "100,300"),
                           " timing=\"exact\" layout=\"compliant\""));
    const Transcript t = run({input});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err,
              "Warning: subtitle 1 ends 24 ticks (0.3 ms) later than timed: the subtitle meant to replace it then is "
              "shown later\n"
              "Warning: subtitle 2 is shown 24 ticks (0.3 ms) later than timed: its picture cannot be decoded in time "
              "within the players' decoding rules\n"
              "Warning: subtitle 2 ends 4187 ticks (46.5 ms) later than timed: the subtitle meant to replace it then "
              "is shown later\n"
              "Warning: subtitle 3 is shown 4187 ticks (46.5 ms) later than timed: its picture cannot be decoded in "
              "time within the players' decoding rules; it ends as timed\n");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("late.sup")));
    expectNoErrorOrWarning(stream);
    std::vector<std::pair<std::uint32_t, bool>> screen;
    for (const inspect::DisplaySetRecord& set : stream.sets) screen.emplace_back(set.pts, set.shown());
    EXPECT_EQ(screen, (std::vector<std::pair<std::uint32_t, bool>>{
                          {90000, true}, {91800 + 24, true}, {92250 + 4187, true}, {180000, false}}));
}

// Two pictures of an event are cut each on its own: one with nothing
// visible is left out, and an event with nothing visible at all is skipped.
TEST_F(CompliantRunTest, AnEventsPicturesAreCutEachOnItsOwn) {
    test::writePng(dir.file("clear.png"), test::makeBlankImage(40, 20));
    const std::string clearThenLine = graphic("clear.png", 10, 10) + graphic("line.png", 100, 900);
    const std::string bothClear = graphic("clear.png", 10, 10) + graphic("clear.png", 10, 500);
    const std::string twoLines = graphic("margins.png", 100, 100) + graphic("margins.png", 100, 500);
    const std::string xml = dir.write("film.xml", bdnFile(event("00:00:01:00", "00:00:02:00", clearThenLine) +
                                                          event("00:00:03:00", "00:00:04:00", bothClear) +
                                                          event("00:00:05:00", "00:00:06:00", twoLines)));
    const Transcript t = run({xml});
    EXPECT_EQ(t.exitCode, 0);
    const std::string leftOut = ": the png file \"clear.png\" has no visible pixel (its alpha is 0 everywhere); it "
                                "is left out\n";
    EXPECT_EQ(t.err,
              "Warning: event 1 (InTC \"00:00:01:00\")" + leftOut +
              "Warning: event 2 (InTC \"00:00:03:00\")" + leftOut +
              "Warning: event 2 (InTC \"00:00:03:00\")" + leftOut +
              "Warning: event 2 (InTC \"00:00:03:00\"): none of its pictures has a visible pixel; the event is "
              "skipped\n"
              "Warning: 1 of 3 subtitles were skipped\n");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("film.sup")));
    expectNoErrorOrWarning(stream);
    const std::vector<inspect::ShownObject> objects = shownObjects(stream);
    ASSERT_EQ(objects.size(), 3u);
    // The line alone, then both cut pictures, each in its own place.
    const std::optional<PixelBox> line = visibleBox(test::makeTextLine(200, 40, test::TextStyle::Plain, 2));
    ASSERT_TRUE(line);
    EXPECT_EQ(objects[0].x, 100 + line->x);
    EXPECT_EQ(objects[0].y, 900 + line->y);
    EXPECT_EQ(objects[1].x, 150);
    EXPECT_EQ(objects[1].y, 130);
    EXPECT_EQ(objects[2].x, 150);
    EXPECT_EQ(objects[2].y, 530);
    EXPECT_EQ(objects[2].width, 200);
    EXPECT_EQ(objects[2].height, 40);
}

// A BDN file as an exporter writes it, converted by default: back-to-back
// events, gaps of a frame, full frames, two pictures apart and overlapping,
// a tiny picture. Every check of kolvar-inspect passes, the output is the
// same on one thread and on two, and the pictures are where the source
// put their visible pixels.
TEST_F(CompliantRunTest, ABdnFileBecomesAStreamThatKeepsEveryRule) {
    const RgbaImage frame = test::makeFullFrame(1920, 1080, 700, 70, test::TextStyle::Outlined, 4);
    test::writePng(dir.file("frame.png"), frame);
    const std::optional<PixelBox> line = visibleBox(frame);
    ASSERT_TRUE(line);
    test::writePng(dir.file("dot.png"), corners(3, 2));
    test::writePng(dir.file("shadowed.png"), test::makeTextLine(500, 60, test::TextStyle::Shadowed, 5));
    const std::string xml = dir.write(
        "film.xml",
        bdnFile(event("00:00:01:00", "00:00:02:00", graphic("margins.png", 100, 900)) +
                event("00:00:02:00", "00:00:03:00", graphic("frame.png", 0, 0)) +
                event("00:00:03:01", "00:00:04:00", graphic("line.png", 300, 50) + graphic("shadowed.png", 700, 950)) +
                event("00:00:04:00", "00:00:04:10", graphic("line.png", 860, 960) + graphic("margins.png", 900, 940)) +
                event("00:00:06:00", "00:00:07:00", graphic("dot.png", 1000, 1000)) +
                event("00:00:07:00", "00:00:09:00", graphic("frame.png", 0, 0))));
    const Transcript one = run({xml}, "1");
    ASSERT_EQ(one.exitCode, 0) << one.out;
    EXPECT_TRUE(one.pauses.empty());
    // Only the colour reductions (both full frames and the shadowed line):
    // every picture fits, and every subtitle is shown as timed.
    std::string reductions;
    for (int k = 0; k < 3; ++k)
        reductions += "beginning 1D learning: initial radius=32\nfinished 1D learning: final alpha=0.033703 !\n";
    EXPECT_EQ(one.err, reductions);
    const std::string stream = test::readFile(dir.file("film.sup"));
    const Transcript two = run({xml}, "2");
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(two.err, one.err);
    EXPECT_EQ(test::readFile(dir.file("film.sup")), stream);

    const inspect::Inspection inspection = inspected(stream);
    expectNoErrorOrWarning(inspection);
    std::size_t shown = 0;
    for (const inspect::DisplaySetRecord& set : inspection.sets) shown += set.shown();
    EXPECT_EQ(shown, 6u);
    const std::vector<inspect::ShownObject> objects = shownObjects(inspection);
    ASSERT_GE(objects.size(), 3u);
    EXPECT_EQ(objects[0].x, 150);
    EXPECT_EQ(objects[0].y, 930);
    EXPECT_EQ(objects[0].width, 200);
    EXPECT_EQ(objects[0].height, 40);
    // The full frame is its line, where it was.
    EXPECT_EQ(objects[1].x, line->x);
    EXPECT_EQ(objects[1].y, line->y);
    EXPECT_EQ(objects[1].width, line->width);
    EXPECT_EQ(objects[1].height, line->height);
}

// The last millisecond the 32-bit clock reaches (13:15:21.858, tick
// 4294967220) is a time the stream can carry; one more is not.
TEST_F(CompliantRunTest, ASubtitleMayEndOnTheClocksLastMillisecond) {
    const std::string input = dir.write(
        "clock.xml", script(subtitle("13:15:20.000", "13:15:21.858", "line.png") +
                                subtitle("13:15:21.858", "13:15:21.859", "line.png"),
                            " timing=\"exact\" layout=\"compliant\""));
    const Transcript t = run({input});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_EQ(t.err,
              "Warning: subtitle 2 ends at 13:15:21.859, past the end of the stream's 32-bit 90 kHz clock at "
              "13:15:21.858; the compliant layout skips the subtitle\n"
              "Warning: 1 of 2 subtitles were skipped\n");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("clock.sup")));
    expectNoErrorOrWarning(stream);
    ASSERT_EQ(stream.sets.size(), 2u);
    EXPECT_EQ(stream.sets[0].pts, 4294800000u);
    EXPECT_EQ(stream.sets[1].pts, 4294967220u);
}

// A run whose every subtitle the writer has to leave out writes nothing:
// exit code 1, and the stream already there is kept as it was.
TEST_F(CompliantRunTest, WhenEverySubtitleIsLeftOutTheStreamThereIsKept) {
    const std::string input = dir.write(
        "none.xml",
        script(subtitle("0:00:00.000", "0:00:00.005", "line.png"), " timing=\"exact\" layout=\"compliant\""));
    dir.write("none.sup", "a stream written before");
    const Transcript t = run({input});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_EQ(t.err,
              "Warning: subtitle 1 cannot be shown within the players' decoding rules (too short for its picture's "
              "decoding, or in a burst the coded-data feed cannot carry); it is left out of the stream\n"
              "Warning: 1 of 1 subtitles were skipped\n");
    EXPECT_EQ(test::readFile(dir.file("none.sup")), "a stream written before");
}

// Two pictures of an event that are apart, until the smaller one is padded
// to the 8x8 of the smallest object, cannot have windows of their own
// (windows may not overlap): they are drawn into one.
TEST_F(CompliantRunTest, PicturesThatMeetOnlyOncePaddedBecomeOne) {
    test::writePng(dir.file("dot.png"), corners(1, 1));
    test::writePng(dir.file("box.png"), corners(200, 40));
    const std::string xml = dir.write(
        "pad.xml",
        bdnFile(event("00:00:01:00", "00:00:02:00", graphic("dot.png", 100, 100) + graphic("box.png", 103, 100)) +
                event("00:00:03:00", "00:00:04:00", graphic("box.png", 100, 100) + graphic("dot.png", 301, 110))));
    const Transcript t = run({xml});
    ASSERT_EQ(t.exitCode, 0) << t.out;
    EXPECT_EQ(t.err, "");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("pad.sup")));
    expectNoErrorOrWarning(stream);
    const std::vector<inspect::ShownObject> objects = shownObjects(stream);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].x, 100);
    EXPECT_EQ(objects[0].width, 203);
    EXPECT_EQ(objects[0].height, 40);
    // A column apart once padded: two objects, the dot grown to 8x8.
    EXPECT_EQ(objects[1].width, 200);
    EXPECT_EQ(objects[2].x, 301);
    EXPECT_EQ(objects[2].width, 8);
    EXPECT_EQ(objects[2].height, 8);
}

}  // namespace
}  // namespace kolvar
