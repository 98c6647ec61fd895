// Whole runs of BDN XML files in-process: the transcript, the stream and
// the exit code, with the command line's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "image/image_loader.h"
#include "image/palette_builder.h"
#include "inspect/inspection.h"
#include "pgs/display_set_writer.h"
#include "pgs/rle_encoder.h"
#include "support/memory_sink.h"
#include "support/png_writer.h"
#include "support/run_transcript.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

using test::TempDir;

using test::kBanner;
using test::Transcript;

// Runs the program in-process with args as its command line. threads, when given, is passed as the
// runner's threadsVariable, and nullptr leaves it unset.
Transcript run(std::vector<std::string> args, const char* threads = nullptr) {
    return test::runInProcess(std::move(args), {.threadsVariable = threads});
}

// Wraps the given Event elements in a complete BDN file. format supplies the Format element's
// VideoFormat and FrameRate attributes, while DropFrame is always False here.
std::string bdnFile(const std::string& events, const char* format = "VideoFormat=\"1080p\" FrameRate=\"23.976\"") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BDN Version=\"0.93\">\n<Description>\n<Format ") +
           format + " DropFrame=\"False\"/>\n</Description>\n<Events>\n" + events + "</Events>\n</BDN>\n";
}

// Writes a Graphic with only X and Y and no Width or Height attributes, so the reader sees empty
// size strings.
std::string graphic(const char* name, int x, int y) {
    return "<Graphic X=\"" + std::to_string(x) + "\" Y=\"" + std::to_string(y) + "\">" + name + "</Graphic>";
}

// Forced defaults to "False". graphics is inserted as given, so several graphic() results can be
// concatenated into one event.
std::string event(const char* in, const char* out, const std::string& graphics, const char* forced = "False") {
    return std::string("<Event InTC=\"") + in + "\" OutTC=\"" + out + "\" Forced=\"" + forced + "\">" + graphics +
           "</Event>\n";
}

// Byte copy of the text, used to compare a written stream with an expected one or to feed the
// inspector.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Parses a written stream into display sets and findings with the inspector's default options.
inspect::Inspection inspected(const std::string& stream) {
    const std::vector<std::uint8_t> bytes = bytesOf(stream);
    return inspect::inspectStream(bytes, {});
}

// A picture of `colours` opaque colours, each a step of one channel.
RgbaImage colourSteps(std::int32_t colours, int channel) {
    // The image is `colours` pixels wide and 8 rows high. Column k takes value k in the chosen
    // channel and full alpha, so every row repeats the same sequence of steps.
    RgbaImage image = test::makeBlankImage(colours, 8);
    for (std::int32_t r = 0; r < image.height; ++r)
        for (std::int32_t k = 0; k < colours; ++k) {
            std::uint8_t* pixel = image.row(r) + k * 4;
            pixel[channel] = static_cast<std::uint8_t>(k);
            pixel[3] = 255;
        }
    return image;
}

// Each test starts with four pictures in a fresh directory: two text lines, one with a space in
// its name, and two 200-column colour-step strips, one stepping red and one stepping green.
class BdnRunTest : public ::testing::Test {
protected:
    BdnRunTest() {
        test::writePng(dir.file("line.png"), test::makeTextLine(200, 40, test::TextStyle::Plain, 1));
        test::writePng(dir.file("top line.png"), test::makeTextLine(120, 30, test::TextStyle::Plain, 2));
        test::writePng(dir.file("reds.png"), colourSteps(200, 0));
        test::writePng(dir.file("greens.png"), colourSteps(200, 1));
    }
    TempDir dir;
};

// One event at 23.976 in the classic layout: no waits, the script run's
// messages with the frames' real times, and exactly the display sets of
// that picture at its frames' ticks with the modern choices (BT.709 colours
// for 1080 lines).
TEST_F(BdnRunTest, ConvertsAnEventAtItsFramesTicks) {
    // At 23.976 frames a second, 00:00:01:00 is frame 24 and 00:00:02:12 is frame 2 x 24 + 12 =
    // 60. The transcript's 0:00:01.001 and 0:00:02.502 are 24 x 1001 / 24 = 1001 ms and 60 x 1001
    // / 24 = 2502.5 ms rounded down.
    const std::string xml =
        dir.write("film.xml", bdnFile(event("00:00:01:00", "00:00:02:12", graphic("line.png", 860, 1000), "True")));
    const Transcript t = run({"--layout", "classic", xml});
    EXPECT_EQ(t.exitCode, 0);
    EXPECT_TRUE(t.pauses.empty());
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(t.out, kBanner +
                         "Info: parsing BDN xml ...\n"
                         "Info: loading BDN xml completed: 1 events, 1920x1080 video at 23.976 frames a second\n\n"
                         "Info: including subtitle 1... (0:00:01.001 - 0:00:02.502 forced)\n"
                         "Info: the png file \"line.png\" has 157 color(s); size: 200x40\n"
                         "Info: subtitle 1 was included (bitmap: 3325 bytes)...\n\nComplete !\n");

    // The expected stream is built separately from the same picture: load it, build its palette
    // with ReductionRule::Always, RLE-encode it, then write the display sets at the two frames'
    // ticks. Any byte the converter writes differently fails the comparison.
    RgbaImage image;
    ASSERT_EQ(loadImage(dir.file("line.png").c_str(), image), PngStatus::Decoded);
    Palette palette;
    ASSERT_EQ(buildPalette(image, palette, ReductionRule::Always).status, PaletteStatus::Built);
    RleBitmap bitmap(kMaxSplitRleBytes);
    ASSERT_EQ(encodeRle(image, palette, bitmap), RleStatus::Encoded);
    const ShownObject object{0, 1, 860, 1000, 200, 40, &bitmap};
    test::MemorySink expected;
    // Frames 24 and 60: 24 x 90000 x 1001 / 24000 and 60 x 90000 x 1001 / 24000.
    ASSERT_TRUE(writeDisplaySets(expected, presentationTimesAt(90090, 225225), {1920, 1080, true, {&object, 1}},
                                 palette, PaletteColours::Limited709));
    EXPECT_EQ(bytesOf(test::readFile(dir.file("film.sup"))), expected.bytes());
}

// In the classic layout: two pictures apart: two objects in two windows
// with one palette. Two that overlap: one picture over both rectangles.
// Two whose colours fit only after one reduction over both: reduced once,
// into one palette.
TEST_F(BdnRunTest, TwoPicturesShareOneDisplaySet) {
    // At 25 frames a second each whole second is 90000 ticks. The first event's pictures lie far
    // apart, the second's overlap, and the third's red and green strips need a colour reduction to
    // share a palette.
    const std::string xml = dir.write(
        "two.xml", bdnFile(event("00:00:01:00", "00:00:02:00", graphic("top line.png", 100, 50) + graphic("line.png", 860, 1000)) +
                           event("00:00:03:00", "00:00:04:00", graphic("top line.png", 900, 990) + graphic("line.png", 860, 1000)) +
                           event("00:00:05:00", "00:00:06:00", graphic("reds.png", 10, 10) + graphic("greens.png", 10, 500)),
                           "VideoFormat=\"1080p\" FrameRate=\"25\""));
    const Transcript t = run({"--layout", "classic", xml});
    EXPECT_EQ(t.exitCode, 0);
    // The two learning lines on stderr appear once, from the single reduction made over both
    // strips of the third event.
    EXPECT_EQ(t.err, "beginning 1D learning: initial radius=32\nfinished 1D learning: final alpha=0.033703 !\n");
    EXPECT_EQ(t.out, kBanner +
                         "Info: parsing BDN xml ...\n"
                         "Info: loading BDN xml completed: 3 events, 1920x1080 video at 25 frames a second\n\n"
                         "Info: including subtitle 1... (0:00:01.000 - 0:00:02.000)\n"
                         "Info: the png files \"top line.png\" and \"line.png\" have 201 color(s) together; sizes: "
                         "120x30 and 200x40\n"
                         "Info: subtitle 1 was included (bitmap: 5870 bytes)...\n\n"
                         "Info: including subtitle 2... (0:00:03.000 - 0:00:04.000)\n"
                         "Info: the png file \"top line.png + line.png\" has 205 color(s); size: 200x50\n"
                         "Info: subtitle 2 was included (bitmap: 5304 bytes)...\n\n"
                         "Info: including subtitle 3... (0:00:05.000 - 0:00:06.000)\n"
                         "Info: the png files \"reds.png\" and \"greens.png\" have 140 color(s) together; sizes: "
                         "200x8 and 200x8\n"
                         "Info: subtitle 3 was included (bitmap: 3136 bytes)...\n\n"
                         "Complete !\n");

    const inspect::Inspection stream = inspected(test::readFile(dir.file("two.sup")));
    EXPECT_EQ(stream.findings.count(inspect::Severity::Error), 0u);
    // Three events give six display sets, two each, so indices 0, 2 and 4 are the sets that start
    // the three events.
    ASSERT_EQ(stream.sets.size(), 6u);
    const auto& apart = stream.sets[0];
    EXPECT_EQ(apart.pts, 90000u);
    ASSERT_EQ(apart.objects.size(), 2u);
    EXPECT_EQ(apart.objects[0].id, 0);
    EXPECT_EQ(apart.objects[0].windowId, 0);
    EXPECT_EQ(apart.objects[0].x, 100);
    EXPECT_EQ(apart.objects[0].width, 120);
    EXPECT_EQ(apart.objects[1].id, 1);
    EXPECT_EQ(apart.objects[1].windowId, 1);
    EXPECT_EQ(apart.objects[1].x, 860);
    EXPECT_EQ(apart.objects[1].height, 40);
    EXPECT_EQ(apart.windows.size(), 2u);
    ASSERT_EQ(apart.palettes.size(), 1u);
    // top line.png at 900,990 (120x30) overlaps line.png at 860,1000 (200x40), so one object
    // covers both: x runs from 860 to 1060 and y from 990 to 1040, which is 200x50.
    const auto& drawn = stream.sets[2];
    ASSERT_EQ(drawn.objects.size(), 1u);
    EXPECT_EQ(drawn.objects[0].x, 860);
    EXPECT_EQ(drawn.objects[0].y, 990);
    EXPECT_EQ(drawn.objects[0].width, 200);
    EXPECT_EQ(drawn.objects[0].height, 50);
    const auto& reduced = stream.sets[4];
    ASSERT_EQ(reduced.objects.size(), 2u);
    ASSERT_EQ(reduced.palettes.size(), 1u);
    // Both strips draw from one palette, which holds 140 entries after the single reduction.
    EXPECT_EQ(reduced.palettes[0].entries, 140u);
}

// A file that cannot be used ends the run before the output is touched.
TEST_F(BdnRunTest, FilesThatCannotBeUsedEndWithAnError) {
    // Each case runs with an existing bad.sup in place, to show that refusing the file happens
    // before any output is written.
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {"<BDN>\n  <Events>\n  </Event>\n</BDN>", "line 3, column 5: mismatched tag\n"},
        {bdnFile("", "VideoFormat=\"4k\" FrameRate=\"25\""),
         "Error: VideoFormat \"4k\" is not known; it can be 480i, 480p, 576i, 576p, 720p, 1080i, 1080p, 2160p or "
         "WIDTHxHEIGHT\n"},
    };
    for (const auto& c : cases) {
        const std::string xml = dir.write("bad.xml", c.content);
        dir.write("bad.sup", "keep me");
        const Transcript t = run({xml});
        EXPECT_EQ(t.exitCode, 1);
        // Messages from the XML parser are printed as "Error: ", the file's path, then "line L,
        // column C: reason". Messages about the file's contents already carry their own "Error:"
        // prefix.
        const std::string error = c.error.starts_with("Error") ? c.error : "Error: " + xml + " " + c.error;
        EXPECT_EQ(t.out, kBanner + "Info: parsing BDN xml ...\n" + error);
        EXPECT_EQ(t.err, "");
        // A BDN run that stops on an error records no waits, just as a successful one does.
        EXPECT_TRUE(t.pauses.empty());
        EXPECT_EQ(test::readFile(dir.file("bad.sup")), "keep me");
    }
}

// Events that cannot be shown are skipped with warnings naming them; a
// picture of another size than its Graphic says is shown at its own size
// (in the classic layout, where a picture outside the video stays there).
TEST_F(BdnRunTest, EventsAreSkippedOrCorrectedWithWarnings) {
    // Event 1 names a missing picture, and event 2 starts before event 1 and overlaps event 4.
    // Event 3 ends when it starts. Event 2's Graphic claims 20x40 for a 200x40 picture placed at x
    // 1800, so 1800 + 200 = 2000 passes the 1920 width.
    const std::string xml = dir.write(
        "w.xml",
        bdnFile(event("00:00:05:00", "00:00:06:00", graphic("missing.png", 0, 0)) +
                event("00:00:01:00", "00:00:03:00",
                      "<Graphic X=\"1800\" Y=\"10\" Width=\"20\" Height=\"40\">line.png</Graphic>") +
                event("00:00:02:00", "00:00:02:00", graphic("line.png", 0, 0)) +
                event("00:00:02:00", "00:00:04:00", graphic("line.png", 0, 0))));
    const Transcript t = run({"--layout", "classic", xml});
    EXPECT_EQ(t.exitCode, 0);
    // The final count of two covers event 1, lost to its missing picture, and event 3, skipped for
    // its empty span.
    EXPECT_EQ(t.err,
              "Warning: event 3 (InTC \"00:00:02:00\"): OutTC \"00:00:02:00\" is not after InTC; the event is "
              "skipped\n"
              "Warning: event 2 (InTC \"00:00:01:00\") starts before event 1 that comes before it in the file; the "
              "events are sorted by InTC\n"
              "Warning: event 2 (InTC \"00:00:01:00\") ends after event 4 starts; it now ends there, at InTC "
              "\"00:00:02:00\"\n"
              "Warning: event 2 (InTC \"00:00:01:00\"): the png file \"line.png\" is 200x40, not the 20x40 its Graphic "
              "gives; its own size is used\n"
              "Warning: subtitle 2: its 200x40 picture at 1800,10 does not fit inside the 1920x1080 video; players "
              "may cut it or refuse it\n"
              "Warning: the png file \"missing.png\" was skipped: missing or unreadable\n"
              "Warning: 2 of 4 subtitles were skipped\n");
    const inspect::Inspection stream = inspected(test::readFile(dir.file("w.sup")));
    // Events 2 and 4 remain with two display sets each. Event 2 starts at frame 24 (90090 ticks)
    // and now ends at frame 48 (180180 ticks), the same tick at which event 4 starts.
    ASSERT_EQ(stream.sets.size(), 4u);
    EXPECT_EQ(stream.sets[0].pts, 90090u);
    EXPECT_EQ(stream.sets[1].pts, 180180u);  // cut short where event 4 starts
    EXPECT_EQ(stream.sets[2].pts, 180180u);

    // A size no Blu-ray video has is kept, with the note a script gets.
    const std::string wide = dir.write("wide.xml", bdnFile(event("00:00:01:00", "00:00:02:00", graphic("line.png", 0, 0)),
                                                           "VideoFormat=\"4500x2000\" FrameRate=\"25\""));
    // An unusual size is not refused: the run succeeds and only warns.
    const Transcript kept = run({wide});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(kept.err,
              "Warning: the video size 4500x2000 is not a Blu-ray video size (1920x1080, 1440x1080, 1280x720, "
              "720x576, 720x480 or 3840x2160); it is written as it is, and disc authoring tools may refuse the "
              "stream\n");

    // Nothing could be included: exit code 1 and no stream.
    const std::string none = dir.write("none.xml", bdnFile(event("00:00:05:00", "00:00:06:00", graphic("missing.png", 0, 0))));
    // The only event's picture is missing, so nothing is included, the run fails and no stream
    // file is created.
    const Transcript failed = run({none});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.sup")));
}

// Options: the output path, and the command line winning over the
// defaults of a BDN file and over the attributes of a script.
TEST_F(BdnRunTest, CommandLineOptionsChooseOutputAndBehaviour) {
    // Written at 25 frames a second, where one second is 90000 ticks on the exact clock.
    const std::string xml = dir.write("film.xml", bdnFile(event("00:00:01:00", "00:00:02:00", graphic("line.png", 0, 0)),
                                                          "VideoFormat=\"1080p\" FrameRate=\"25\""));
    // -o takes the next argument as its value, here a path with a space, and --timing is given in
    // name=value form. With -o given, the default film.sup beside the input is not written.
    const Transcript t = run({"-o", dir.file("out dir.sup"), "--timing=classic", xml});
    EXPECT_EQ(t.exitCode, 0) << t.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("film.sup")));
    const inspect::Inspection classic = inspected(test::readFile(dir.file("out dir.sup")));
    // Classic timing turns 1000 ms into 1000 x 90 x 1001 / 1000 = 90090 ticks and 2000 ms into
    // 180180.
    ASSERT_EQ(classic.sets.size(), 2u);
    EXPECT_EQ(classic.sets[0].pts, 90090u);  // 1000 ms on the stretched clock
    EXPECT_EQ(classic.sets[1].pts, 180180u);

    // A script file, known by its kolvar root, asks for classic timing in its own attribute.
    const std::string script = dir.write(
        "s.xml", "<kolvar timing=\"classic\"><subtitle starttime=\"0:00:01.000\" endtime=\"0:00:02.000\" "
                 "image=\"line.png\" /></kolvar>");
    // The option after the input path still applies and overrides the attribute, so the first set
    // lands at the exact 90000 ticks. Unlike the BDN runs, this script run records two 3000 ms
    // waits.
    const Transcript scripted = run({script, "--timing", "exact"});
    EXPECT_EQ(scripted.exitCode, 0);
    EXPECT_EQ(scripted.pauses, (std::vector<std::string>{"wait 3000", "wait 3000"}));
    EXPECT_EQ(inspected(test::readFile(dir.file("s.sup"))).sets.at(0).pts, 90000u);
}

TEST(CommandLine, UnknownOptionsAndMissingValuesAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--fast", "a.xml"}, "Error: unknown option \"--fast\"\n"},
        {{"a.xml", "-o"}, "Error: the option \"-o\" needs a value\n"},
        {{"a.xml", "--timing", "fast"},
         "Error: --timing \"fast\" is not known; --timing can be \"classic\" or \"exact\"\n"},
        {{"a.xml", "--colours=bt2020"},
         "Error: --colours \"bt2020\" is not known; --colours can be \"classic\", \"bt601\", \"bt709\" or "
         "\"auto\"\n"},
        {{"a.xml", "b.xml"}, ""},
        {{"-o", "x.sup", "--reduce", "always"}, ""},
    };
    // Each refused command line prints its error, if any, then the usage line, exits with 1 and
    // records two 3000 ms waits. This covers two inputs and no input, which print no error text.
    for (const auto& c : cases) {
        const Transcript t = run(c.args);
        EXPECT_EQ(t.exitCode, 1);
        EXPECT_EQ(t.out, kBanner + c.error + "usage: kolvar.exe src.xml\n");
        EXPECT_EQ(t.pauses, (std::vector<std::string>{"wait 3000", "wait 3000"}));
    }
}

// The stream and the transcript do not depend on the number of threads,
// in either layout.
TEST_F(BdnRunTest, ThreadsChangeNothing) {
    // Twelve events two seconds apart, each ten frames long at 50 frames a second. Every third one
    // names a missing picture, so eight are shown. The zero prefix keeps the seconds two digits
    // wide up to k = 4 (08); from k = 5 on, k * 2 is 10 or more.
    std::string events;
    for (int k = 0; k < 12; ++k) {
        const std::string in = "00:00:" + std::string(k < 5 ? "0" : "") + std::to_string(k * 2) + ":00";
        const std::string out = "00:00:" + std::string(k < 5 ? "0" : "") + std::to_string(k * 2) + ":10";
        const std::string pictures = k % 3 == 0   ? graphic("line.png", 10, 10)
                                     : k % 3 == 1 ? graphic("reds.png", 0, 0) + graphic("greens.png", 0, 100)
                                                  : graphic("missing.png", 0, 0);
        events += event(in.c_str(), out.c_str(), pictures);
    }
    const std::string xml = dir.write("t.xml", bdnFile(events, "VideoFormat=\"720p\" FrameRate=\"50\""));
    // Each layout runs first with one thread, then with four. The first run's stream is read
    // before the second run overwrites t.sup.
    for (const char* layout : {"classic", "compliant"}) {
        SCOPED_TRACE(layout);
        const Transcript one = run({"--layout", layout, xml}, "1");
        const std::string stream = test::readFile(dir.file("t.sup"));
        const Transcript four = run({"--layout", layout, xml}, "4");
        EXPECT_EQ(one.exitCode, 0);
        EXPECT_EQ(four.out, one.out);
        EXPECT_EQ(four.err, one.err);
        EXPECT_EQ(test::readFile(dir.file("t.sup")), stream);
        // Eight events shown: each its own two display sets in the classic
        // layout; the compliant one shows them all.
        const inspect::Inspection shown = inspected(stream);
        // The total number of sets is checked only in the classic layout. In both layouts exactly
        // eight sets carry objects, one per shown event.
        if (std::string(layout) == "classic") {
            EXPECT_EQ(shown.sets.size(), 16u);
        }
        EXPECT_EQ(std::count_if(shown.sets.begin(), shown.sets.end(),
                                [](const auto& set) { return !set.objects.empty(); }),
                  8);
    }
}

}  // namespace
}  // namespace kolvar
