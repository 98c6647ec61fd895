// kolvar-inspect --against: each subtitle of the source checked in the
// stream made from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/inspect_run.h"
#include "support/png_writer.h"
#include "support/recording_console.h"
#include "support/run_transcript.h"
#include "support/synthetic_pictures.h"
#include "support/temp_dir.h"

namespace kolvar {
namespace {

// The result of one in-process inspect run: its exit code and the part of its console output that
// the against check prints.
struct Checked {
    int exitCode;
    std::string against;  // the lines after the report
};

// Runs inspect with --against on a recording console and keeps the output from the first "Against"
// onward, so the report lines before it drop out; if no "Against" appears, the text is empty and
// only the exit code can be tested.
Checked inspectAgainst(const std::string& stream, const std::string& source) {
    test::RecordingConsole console;
    const int code = inspect::runInspect({stream, "--against", source}, console);
    const std::string out = console.outText();
    const std::size_t first = out.find("Against");
    return {code, first == std::string::npos ? "" : out.substr(first)};
}

class InspectAgainstTest : public ::testing::Test {
protected:
    // Writes three pictures and a BDN file of three events: event 1 shows two graphics, event 2
    // one outlined picture, and event 3 names gone.png, which is never written, so its picture
    // cannot be read.
    InspectAgainstTest() {
        test::writePng(dir.file("a.png"), test::makeTextLine(200, 40, test::TextStyle::Plain, 1));
        test::writePng(dir.file("b.png"), test::makeTextLine(100, 30, test::TextStyle::Plain, 2));
        test::writePng(dir.file("busy.png"), test::makeTextLine(300, 50, test::TextStyle::Outlined, 3));
        // At 23.976 fps a timecode counts 24 frames a second: 00:00:01:01 is frame 25, and 25 ×
        // 1001 / 24000 = 1.0427 s, shown as 0:00:01.042; 03:00 is frame 72, or 3.003 s, and 05:00
        // is 5.005 s.
        bdn = dir.write("film.xml",
                        "<BDN><Description><Format VideoFormat=\"1080p\" FrameRate=\"23.976\"/></Description><Events>"
                        "<Event InTC=\"00:00:01:01\" OutTC=\"00:00:02:00\"><Graphic X=\"10\" Y=\"900\">a.png</Graphic>"
                        "<Graphic X=\"10\" Y=\"10\">b.png</Graphic></Event>"
                        "<Event InTC=\"00:00:03:00\" OutTC=\"00:00:04:00\"><Graphic X=\"500\" Y=\"900\">busy.png"
                        "</Graphic></Event>"
                        "<Event InTC=\"00:00:05:00\" OutTC=\"00:00:06:00\"><Graphic X=\"1\" Y=\"1\">gone.png</Graphic>"
                        "</Event></Events></BDN>");
    }
    test::TempDir dir;
    std::string bdn;
};

// In either layout: the compliant one (a BDN file's default) cuts the
// pictures to their visible pixels, which is what a viewer sees of them.
TEST_F(InspectAgainstTest, AStreamMadeFromTheSourceIsAsTheSourceHasIt) {
    const struct {
        const char* layout;
        // The PSNR of the colour reduction differs by layout, so each layout carries its own
        // expected value.
        const char* psnr;  // the reduction runs on the cut picture in the compliant layout
    } layouts[] = {{"classic", "27.6"}, {"compliant", "30.5"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.layout);
        // The converter writes film.sup next to film.xml, which is the stream checked below.
        ASSERT_EQ(test::runInProcess({"--layout", layout.layout, bdn}).exitCode, 0);
        const Checked checked = inspectAgainst(dir.file("film.sup"), bdn);
        EXPECT_EQ(checked.exitCode, 0);
        // The whole tail is pinned, including the summary line that counts each verdict.
        EXPECT_EQ(checked.against,
                  "Against: event 1 (a.png + b.png) at 0:00:01.042: as the source has it\n"
                  "Against: event 2 (busy.png) at 0:00:03.003: as the source has it (colours reduced: PSNR " +
                      std::string(layout.psnr) +
                      " dB)\n"
                      "Against: event 3 (gone.png) at 0:00:05.005: not checked: its picture cannot be read, so the "
                      "converter left it out\n"
                      "Against " +
                      bdn + ": 3 events, 2 as the source has them, 0 off, 1 not checked\n");
    }
}

// A stream on the stretched clock, or with full-range colours, is not what
// players should show for this source.
TEST_F(InspectAgainstTest, TimesAndColoursThatAreOffAreNamed) {
    // With classic timing, inspect finds no picture at the source's first time, 1.0427083 s ×
    // 90000 = 93843 ticks after truncation.
    ASSERT_EQ(test::runInProcess({"--timing", "classic", bdn}).exitCode, 0);
    const Checked late = inspectAgainst(dir.file("film.sup"), bdn);
    EXPECT_EQ(late.exitCode, 1);
    // Only event 1's line is pinned here; the rest of the output may vary.
    EXPECT_NE(late.against.find("Against: event 1 (a.png + b.png) at 0:00:01.042: off: nothing is shown at "
                                "0:00:01.042 (tick 93843)\n"),
              std::string::npos)
        << late.against;

    // A one-subtitle script with exact timing, so only the colours can make the check fail.
    const std::string script = dir.write(
        "s.xml", "<kolvar timing=\"exact\"><subtitle starttime=\"0:00:01.000\" endtime=\"0:00:02.000\" offset=\"5,6\" "
                 "image=\"a.png\" /></kolvar>");
    ASSERT_EQ(test::runInProcess({script}).exitCode, 0);
    const Checked classic = inspectAgainst(dir.file("s.sup"), script);
    EXPECT_EQ(classic.exitCode, 1);
    // The default colour conversion leaves colours up to 19 levels off against an allowance of 3,
    // so the event is off and the exit code is 1.
    EXPECT_EQ(classic.against,
              "Against: event 1 (a.png) at 0:00:01.000: off: colours up to 19 levels off (at most 3 allowed)\n"
              "Against " + script + ": 1 events, 0 as the source has them, 1 off, 0 not checked\n");
    // Converting again with --colours auto rewrites s.sup, and the same check then passes.
    ASSERT_EQ(test::runInProcess({script, "--colours", "auto"}).exitCode, 0);
    EXPECT_EQ(inspectAgainst(dir.file("s.sup"), script).exitCode, 0);
}

}  // namespace
}  // namespace kolvar
