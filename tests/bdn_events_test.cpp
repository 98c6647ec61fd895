/*
 * Tests BDN reading by building small documents in memory: documentOf wraps Format attributes and
 * events in a minimal BDN, and event builds one Event element. The tests check decodeFormat's
 * frame size, rate, drop-frame flag and messages, and planEvents' frame numbers, pictures,
 * warnings for events set aside, and the order and trimming of overlapping events.
 */
#include <gtest/gtest.h>

#include <string>

#include "bdn/bdn_reader.h"
#include "bdn/events.h"

namespace kolvar::bdn {
namespace {

Document documentOf(const std::string& events, const char* format = "VideoFormat=\"1080p\" FrameRate=\"25\"") {
    Document document;
    const std::string text =
        std::string("<BDN><Description><Format ") + format + "/></Description><Events>" + events + "</Events></BDN>";
    // EXPECT rather than ASSERT: a parse failure is reported with the text and the document is
    // still returned.
    EXPECT_EQ(parseBdn(text, document).status, ReadStatus::Read) << text;
    return document;
}

// The default Graphic gives each event one picture that reads correctly, so only the times under
// test vary.
std::string event(const char* in, const char* out, const std::string& graphics = "<Graphic X=\"1\" Y=\"2\">a.png</Graphic>") {
    return std::string("<Event InTC=\"") + in + "\" OutTC=\"" + out + "\">" + graphics + "</Event>";
}

TEST(BdnFormat, DecodesSizeRateAndDropFrame) {
    const FormatResult result =
        decodeFormat(documentOf("", "VideoFormat=\"720p\" FrameRate=\"59.94\" DropFrame=\"TRUE\""));
    ASSERT_TRUE(result.format);
    EXPECT_EQ(result.format->video.width, 1280);
    EXPECT_EQ(result.format->video.height, 720);
    EXPECT_EQ(result.format->rate->name, "59.94");
    EXPECT_TRUE(result.format->dropFrame);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.warnings, "");
}

// Both faults are reported in one result, VideoFormat first; a document with no Format still
// yields both lines, each quoting an empty text.
TEST(BdnFormat, UnknownValuesAreErrorsNamingTheAcceptedOnes) {
    const FormatResult result = decodeFormat(documentOf("", "VideoFormat=\"1080\" FrameRate=\"23.98\""));
    EXPECT_FALSE(result.format);
    EXPECT_EQ(result.errors,
              "Error: VideoFormat \"1080\" is not known; it can be 480i, 480p, 576i, 576p, 720p, 1080i, 1080p, 2160p "
              "or WIDTHxHEIGHT\n"
              "Error: FrameRate \"23.98\" is not known; it can be 23.976, 24, 25, 29.97, 30, 50, 59.94 or 60\n");
    Document none;
    EXPECT_EQ(decodeFormat(none).errors,
              "Error: VideoFormat \"\" is not known; it can be 480i, 480p, 576i, 576p, 720p, 1080i, 1080p, 2160p or "
              "WIDTHxHEIGHT\n"
              "Error: FrameRate \"\" is not known; it can be 23.976, 24, 25, 29.97, 30, 50, 59.94 or 60\n");
}

// At 25 frames a second the flag is dropped with a warning, yet the format is still returned.
TEST(BdnFormat, DropFrameWithoutMeaningIsSetAside) {
    const FormatResult result = decodeFormat(documentOf("", "VideoFormat=\"1080p\" FrameRate=\"25\" DropFrame=\"True\""));
    ASSERT_TRUE(result.format);
    EXPECT_FALSE(result.format->dropFrame);
    EXPECT_EQ(result.warnings,
              "Warning: DropFrame=\"True\" has no meaning at 25 frames a second; time codes count every frame\n");
}

EventPlan planOf(const std::string& events, const char* format = "VideoFormat=\"1080p\" FrameRate=\"25\"") {
    const Document document = documentOf(events, format);
    const FormatResult result = decodeFormat(document);
    EXPECT_TRUE(result.format);
    return planEvents(document, *result.format);
}

// At 25 frames a second, InTC 00:00:01:00 is 1 × 25 + 0 = 25 and OutTC 00:00:02:05 is 2 × 25 + 5 =
// 55. A negative Y is kept, and declaredSize is present only when Width and Height are given.
TEST(BdnEvents, TimesForcedAndPictures) {
    const EventPlan plan = planOf(
        "<Event InTC=\"00:00:01:00\" OutTC=\"00:00:02:05\" Forced=\"TRUE\">"
        "<Graphic Width=\"10\" Height=\"20\" X=\"100\" Y=\"-4\">a.png</Graphic><Graphic X=\"0\" Y=\"0\">b.png</Graphic>"
        "</Event>");
    EXPECT_EQ(plan.warnings, "");
    ASSERT_EQ(plan.events.size(), 1u);
    const TimedEvent& e = plan.events[0];
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.startFrame, 25);
    EXPECT_EQ(e.endFrame, 55);
    EXPECT_TRUE(e.forced);
    ASSERT_EQ(e.pictures.size(), 2u);
    EXPECT_EQ(e.pictures[0].fileName, "a.png");
    EXPECT_EQ(e.pictures[0].x, 100);
    EXPECT_EQ(e.pictures[0].y, -4);
    ASSERT_TRUE(e.pictures[0].declaredSize);
    EXPECT_EQ(e.pictures[0].declaredSize->width, 10);
    EXPECT_EQ(e.pictures[0].declaredSize->height, 20);
    EXPECT_FALSE(e.pictures[1].declaredSize);
}

// Every way an event is set aside, each named by its number and InTC.
TEST(BdnEvents, EventsThatCannotBeShownAreSkippedWithAWarning) {
    // Eight events, one fault each, and only event 8 survives. Event 2's frame 25 lies outside 0
    // to 24, event 6's file name is only white space, and event 7 has no Y, which the warning
    // quotes as "".
    const EventPlan plan = planOf(
        event("00:00:01", "00:00:02:00") + event("00:00:01:00", "00:00:02:25") +
        event("00:00:03:00", "00:00:03:00") + event("00:00:04:00", "00:00:05:00", "") +
        event("00:00:05:00", "00:00:06:00",
              "<Graphic X=\"0\" Y=\"0\">a</Graphic><Graphic X=\"0\" Y=\"0\">b</Graphic><Graphic X=\"0\" Y=\"0\">c</Graphic>") +
        event("00:00:06:00", "00:00:07:00", "<Graphic X=\"0\" Y=\"0\">  </Graphic>") +
        event("00:00:07:00", "00:00:08:00", "<Graphic X=\"10px\">a.png</Graphic>") +
        event("00:00:08:00", "00:00:09:00"));
    EXPECT_EQ(plan.warnings,
              "Warning: event 1 (InTC \"00:00:01\"): InTC \"00:00:01\" does not read as HH:MM:SS:FF; the event is skipped\n"
              "Warning: event 2 (InTC \"00:00:01:00\"): OutTC \"00:00:02:25\" counts a frame at or above the 25 frames "
              "of a second; the event is skipped\n"
              "Warning: event 3 (InTC \"00:00:03:00\"): OutTC \"00:00:03:00\" is not after InTC; the event is skipped\n"
              "Warning: event 4 (InTC \"00:00:04:00\") has no Graphic; the event is skipped\n"
              "Warning: event 5 (InTC \"00:00:05:00\") has 3 Graphic elements; a display set shows at most 2; the "
              "event is skipped\n"
              "Warning: event 6 (InTC \"00:00:06:00\"): a Graphic names no file; the event is skipped\n"
              "Warning: event 7 (InTC \"00:00:07:00\"): Graphic \"a.png\" has X \"10px\" and Y \"\", which do not "
              "read as a position; the event is skipped\n");
    ASSERT_EQ(plan.events.size(), 1u);
    EXPECT_EQ(plan.events[0].number, 8);
}

// In drop-frame counting labels ;00 and ;01 of minute 1 do not exist. The first minute holds 60 ×
// 30 = 1800 labels, frames 0 to 1799, so 00:01:00;02 is frame 1800.
TEST(BdnEvents, DropFrameLabelsThatDoNotExistAreSkipped) {
    const EventPlan plan = planOf(event("00:01:00;00", "00:01:01;00") + event("00:01:00;02", "00:01:01;00"),
                                  "VideoFormat=\"480i\" FrameRate=\"29.97\" DropFrame=\"True\"");
    EXPECT_EQ(plan.warnings,
              "Warning: event 1 (InTC \"00:01:00;00\"): InTC \"00:01:00;00\" names a frame that drop-frame counting "
              "skips; the event is skipped\n");
    ASSERT_EQ(plan.events.size(), 1u);
    EXPECT_EQ(plan.events[0].startFrame, 1800);
}

// Sorted by InTC, keeping the file's order for equal starts; each event
// ends at the latest where the next starts, and one left no time is skipped.
TEST(BdnEvents, SortsAndTrimsOverlaps) {
    // In frames: event 1 runs 125–150, event 2 25–100, event 3 75–85, event 4 200–225 and event 5
    // 200–210. A stable sort by start gives 2, 3, 1, 4, 5. Event 2 is cut to end at 75. Event 4
    // would be cut to end at 200, where it starts, so it is skipped.
    const EventPlan plan = planOf(event("00:00:05:00", "00:00:06:00") + event("00:00:01:00", "00:00:04:00") +
                                  event("00:00:03:00", "00:00:03:10") + event("00:00:08:00", "00:00:09:00") +
                                  event("00:00:08:00", "00:00:08:10"));
    EXPECT_EQ(plan.warnings,
              "Warning: event 2 (InTC \"00:00:01:00\") starts before event 1 that comes before it in the file; the "
              "events are sorted by InTC\n"
              "Warning: event 2 (InTC \"00:00:01:00\") ends after event 3 starts; it now ends there, at InTC "
              "\"00:00:03:00\"\n"
              "Warning: event 4 (InTC \"00:00:08:00\") starts on the same frame as event 5; the event is skipped\n");
    ASSERT_EQ(plan.events.size(), 4u);
    // Each row holds number, startFrame and endFrame, in the order the plan gives the events.
    const std::int64_t expected[][3] = {{2, 25, 75}, {3, 75, 85}, {1, 125, 150}, {5, 200, 210}};
    for (std::size_t k = 0; k < plan.events.size(); ++k) {
        EXPECT_EQ(plan.events[k].number, expected[k][0]);
        EXPECT_EQ(plan.events[k].startFrame, expected[k][1]);
        EXPECT_EQ(plan.events[k].endFrame, expected[k][2]);
    }
}

}  // namespace
}  // namespace kolvar::bdn
