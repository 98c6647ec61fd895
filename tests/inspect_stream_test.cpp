// kolvar-inspect's reading and checking: what it reports for a clean
// stream, and the message each kind of broken stream gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "inspect/inspection.h"
#include "inspect/report.h"
#include "support/hex_bytes.h"
#include "support/pgs_film.h"

namespace kolvar::test {
namespace {

using inspect::InspectOptions;
using inspect::inspectStream;
using inspect::Severity;

// The segment types these fixtures build.
constexpr std::uint8_t kPds = 0x14, kOds = 0x15, kPcs = 0x16, kWds = 0x17, kEnd = 0x80;
// Times count 90 kHz ticks, so 90000 is one second and 180000 two.
constexpr std::uint32_t kShow = 90000;    // 0:00:01.000
constexpr std::uint32_t kClear = 180000;  // 0:00:02.000
// 2^31 ticks at 90 kHz is 23860.929 seconds, 6:37:40.929, the step the half-clock cases put
// between display sets 2 and 3.
constexpr std::uint32_t kHalfClock = std::uint32_t{1} << 31;  // of the 32-bit PTS
// Enough before each time for the decoding model: clearing the plane
// (5832 ticks) and writing a small window; a window clear.
constexpr std::uint32_t kShowLead = 6000;
// With kShowLead a show set's DTS is 84000, printed 0:00:00.933; with kClearLead a clear set's DTS
// is 179900, printed 0:00:01.998, milliseconds truncated.
constexpr std::uint32_t kClearLead = 100;

// A 4 x 2 object: two pixels of index 1 and two transparent ones (255),
// then four of index 2.
const Bytes kObjectData = hexBytes("01 01 00 82 FF 00 00 00 84 02 00 00");

// One object of a composition; the defaults put object 0 in window 1 at 100,100 with no flags,
// where window() puts its window by default.
struct Placement {
    std::uint32_t objectId = 0, windowId = 1, flags = 0, x = 100, y = 100;
};

// Builds a composition for a 1920 x 1080 video: state 0x80 reports as epoch start and 0 as normal,
// and the sixth field stays 0, so it is never a palette-only update.
Bytes composition(std::uint32_t pts, std::uint32_t dts, std::uint32_t number, std::uint32_t state,
                  const std::vector<Placement>& objects, std::uint32_t paletteId = 0) {
    Bytes payload = fields({{1920, 2},
                            {1080, 2},
                            {0x10, 1},
                            {number, 2},
                            {state, 1},
                            {0, 1},
                            {paletteId, 1},
                            {static_cast<std::uint32_t>(objects.size()), 1}});
    // One 8-byte entry per placement: object id in 2 bytes, window and flags in one each, x and y
    // in 2.
    for (const Placement& p : objects)
        payload = payload + fields({{p.objectId, 2}, {p.windowId, 1}, {p.flags, 1}, {p.x, 2}, {p.y, 2}});
    return segment(kPcs, pts, dts, payload);
}

// One window, id 1, stamped with DTS 0, the DTS that findingLines drops as a fixture rule.
Bytes window(std::uint32_t pts, std::uint32_t x = 100, std::uint32_t y = 100, std::uint32_t w = 4,
             std::uint32_t h = 2) {
    return segment(kWds, pts, 0, fields({{1, 1}, {1, 1}, {x, 2}, {y, 2}, {w, 2}, {h, 2}}));
}

// Grey entries, opaque but for entry 255, the transparent one.
Bytes palette(std::uint32_t pts, const std::vector<std::uint32_t>& entries, std::uint32_t id = 0) {
    // Palette id, version 0, then five bytes an entry, each stamped with DTS 0.
    Bytes payload = fields({{id, 1}, {0, 1}});
    for (const std::uint32_t e : entries)
        payload = payload + fields({{e, 1}, {128, 1}, {128, 1}, {128, 1}, {e == 255 ? 0u : 255u, 1}});
    return segment(kPds, pts, 0, payload);
}

// An object in a single segment; its PTS and DTS both take pts.
Bytes object(std::uint32_t pts, const Bytes& data = kObjectData, std::uint32_t width = 4, std::uint32_t height = 2,
             std::uint32_t sequence = 0xC0, std::uint32_t id = 0) {
    // The data length counts the 4 bytes of width and height too: kObjectData's 12 bytes give 16,
    // the figure the wrong-length case expects.
    const auto length = static_cast<std::uint32_t>(data.size() + 4);
    // Sequence 0xC0 marks the segment as both first and last fragment; the cases give 0x80 alone
    // as a first fragment lacking its last and 0x40 alone as a continuation.
    return segment(kOds, pts, pts,
                   fields({{id, 2}, {0, 1}, {sequence, 1}, {length, 3}, {width, 2}, {height, 2}}) + data);
}

// End segments carry DTS 0 as well.
Bytes end(std::uint32_t pts) { return segment(kEnd, pts, 0, {}); }

// Shows the object at (100, 100) at 1 s with palette entries 1, 2 and 255.
Bytes showSet(std::uint32_t pts = kShow, std::uint32_t lead = kShowLead, Placement where = {}) {
    // Window, palette and end take pts - lead as their PTS, yet their DTS is still 0; only the
    // object's DTS matches the composition's.
    return composition(pts, pts - lead, 0, 0x80, {where}) + window(pts - lead, where.x, where.y) +
           palette(pts - lead, {1, 2, 255}) + object(pts - lead) + end(pts - lead);
}

Bytes clearSet(std::uint32_t pts = kClear, std::uint32_t number = 1) {
    // A normal-state composition with no objects clears the screen at pts, decoded kClearLead
    // ticks before.
    return composition(pts, pts - kClearLead, number, 0, {}) + window(pts - kClearLead) + end(pts - kClearLead);
}

// The finding lines of the report, in order, each finding on its own.
// The streams of these cases carry a 4x2 object and DTS 0 in window,
// palette and end segments, as many muxers write them: the two rules they
// break so are left out here (the table of rules has their cases).
std::vector<std::string> findingLines(const Bytes& stream) {
    // true asks for every finding on its own line instead of folding repeats, so each line kept is
    // one finding.
    const std::string report = inspect::textReport(inspectStream(stream, InspectOptions{}), true);
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        const bool finding =
            line.rfind("Error: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 || line.rfind("Note: ", 0) == 0;
        // Dropped are the size warning for this exact 4x2 object 0 and every
        // DTS-before-composition line; a size warning for any other object still counts.
        const bool fixtureRule = line.find("[object size] object 0 is 4x2,") != std::string::npos ||
                                 line.find("[DTS before composition]") != std::string::npos;
        if (finding && !fixtureRule) lines.push_back(line);
    }
    return lines;
}

// The small object and the DTS 0 of window, palette and end segments are
// the two warnings; the second is said once for its five segments.
TEST(InspectStream, ReportsAStreamLineByLineWithRepeatedFindingsOnOneLine) {
    // The show set is 134 bytes: composition 32, window 23 at byte 32, palette 30 at 55, object 36
    // at 85, end 13 at 121; the clear set adds 60. The 6 warnings are the size one and five DTS 0
    // segments, three in set 1 and two in set 2.
    const Bytes stream = showSet() + clearSet();
    const auto inspection = inspectStream(stream, InspectOptions{});
    // The repeated DTS finding is printed once, at its first segment, with its count and the sets
    // it occurs in.
    EXPECT_EQ(inspect::textReport(inspection),
              "#1 0:00:01.000 dts 0:00:00.933 | composition 0 epoch start | window 1 at 100,100 4x2 | object 0 at "
              "100,100 4x2, palette 0 | palette 0 v0 3 entries | 134 bytes\n"
              "Warning: display set 1 at 0:00:01.000: [object size] object 0 is 4x2, less than 8 pixels on a side\n"
              "Warning: display set 1 at 0:00:01.000: [DTS before composition] window segment at byte 32 has DTS 0, "
              "before the composition's DTS 0:00:00.933 (5 times, in 2 display sets: 1, 2; --all lists every one)\n"
              "#2 0:00:02.000 dts 0:00:01.998 | composition 1 normal | window 1 at 100,100 4x2 | no object | 60 bytes\n"
              "Summary: 1 subtitle shown (0 forced) in 2 display sets, first at 0:00:01.000, last display set at "
              "0:00:02.000; largest object 4x2 (display set 1); 194 bytes\n"
              "0 errors, 6 warnings, 0 notes\n");
}

// Each display set is one JSON line and the summary another; findings folded in the text report
// are listed one by one here.
TEST(InspectStream, JsonLinesCarryTheSameRecords) {
    const Bytes stream = showSet() + clearSet();
    EXPECT_EQ(
        inspect::jsonReport(inspectStream(stream, InspectOptions{})),
        "{\"displaySet\":1,\"pts\":90000,\"time\":\"0:00:01.000\",\"dts\":84000,\"compositionNumber\":0,"
        "\"state\":\"epoch start\",\"paletteUpdateOnly\":false,\"paletteId\":0,\"windows\":[{\"id\":1,\"x\":100,"
        "\"y\":100,\"width\":4,\"height\":2}],\"objects\":[{\"id\":0,\"window\":1,\"x\":100,\"y\":100,\"width\":4,"
        "\"height\":2,\"forced\":false,\"cropped\":false,\"defined\":true}],\"palettes\":[{\"id\":0,\"version\":0,"
        "\"entries\":3}],\"bytes\":134,\"findings\":[{\"severity\":\"warning\",\"rule\":\"object size\","
        "\"text\":\"object 0 is 4x2, less than 8 pixels on a side\"},{\"severity\":\"warning\",\"rule\":\"DTS before "
        "composition\",\"text\":\"window segment at byte 32 has DTS 0, before the composition's DTS 0:00:00.933\"},"
        "{\"severity\":\"warning\",\"rule\":\"DTS before composition\",\"text\":\"palette segment at byte 55 has "
        "DTS 0, before the composition's DTS 0:00:00.933\"},{\"severity\":\"warning\",\"rule\":\"DTS before "
        "composition\",\"text\":\"end segment at byte 121 has DTS 0, before the composition's DTS 0:00:00.933\"}]}\n"
        "{\"displaySet\":2,\"pts\":180000,\"time\":\"0:00:02.000\",\"dts\":179900,\"compositionNumber\":1,"
        "\"state\":\"normal\",\"paletteUpdateOnly\":false,\"paletteId\":0,\"windows\":[{\"id\":1,\"x\":100,"
        "\"y\":100,\"width\":4,\"height\":2}],\"objects\":[],\"palettes\":[],\"bytes\":60,\"findings\":[{\"severity\":"
        "\"warning\",\"rule\":\"DTS before composition\",\"text\":\"window segment at byte 158 has DTS 0, before the "
        "composition's DTS 0:00:01.998\"},{\"severity\":\"warning\",\"rule\":\"DTS before composition\",\"text\":"
        "\"end segment at byte 181 has DTS 0, before the composition's DTS 0:00:01.998\"}]}\n"
        "{\"summary\":{\"displaySets\":2,\"shown\":1,\"forced\":0,\"firstPts\":90000,\"lastPts\":180000,"
        "\"largestObject\":{\"width\":4,\"height\":2,\"displaySet\":1},\"bytes\":194,\"errors\":0,\"warnings\":6,"
        "\"notes\":0,\"findings\":[]}}\n");
}

// Fourteen bytes without a marker give two errors that belong to no display set, so they go in the
// summary's findings, the quotes around PG escaped.
TEST(InspectStream, JsonSummaryCarriesFindingsAboutNoDisplaySetEscaped) {
    EXPECT_EQ(
        inspect::jsonReport(inspectStream(hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D"), InspectOptions{})),
        "{\"summary\":{\"displaySets\":0,\"shown\":0,\"forced\":0,\"firstPts\":0,\"lastPts\":0,"
        "\"largestObject\":{\"width\":0,\"height\":0,\"displaySet\":0},\"bytes\":14,\"errors\":2,"
        "\"warnings\":0,\"notes\":0,\"findings\":[{\"severity\":\"error\",\"text\":\"byte 0: no \\\"PG\\\" "
        "marker (found 00 01); the remaining 14 bytes are not read\"},{\"severity\":\"error\",\"text\":\"the "
        "stream holds no display set\"}]}}\n");
}

// A named broken stream and the finding lines it must give, in order.
struct BrokenCase {
    const char* name;
    Bytes stream;
    std::vector<std::string> findings;
};

// truncated and damaged take the stream by value, so each case changes its own copy.
Bytes truncated(Bytes stream, std::size_t size) {
    stream.resize(size);
    return stream;
}

Bytes damaged(Bytes stream, std::size_t offset, std::uint8_t value) {
    stream[offset] = value;
    return stream;
}

// Each case builds its stream from the fixtures above; since findingLines strips the fixture
// rules, a case lists only what its damage causes.
std::vector<BrokenCase> brokenCases() {
    const std::string at1 = "display set 1 at 0:00:01.000: ";
    const std::string at2 = "display set 2 at 0:00:02.000: ";
    // Worked offsets: cutting showSet() + clearSet() at 100 leaves 2 of the object segment's 23
    // payload bytes past its header at 85 to 98; setting byte 66, the high size byte of the
    // palette segment at 55, to 0xFF turns its size 17 into 65297 with only 126 bytes left, so
    // reading skips 30 bytes to the object at 85.
    return {
        {"truncated inside the object segment",
         truncated(showSet() + clearSet(), 100),
         {"Error: " + at1 + "byte 85: object segment says 23 payload bytes but only 2 follow",
          "Error: " + at1 + "no end segment: the stream ends inside the display set",
          "Error: " + at1 + "[defined in epoch] object 0 is not defined in this epoch"}},
        {"truncated inside a header",
         truncated(showSet(), 130),
         {"Error: " + at1 + "byte 121: the stream ends with 9 bytes, too few for a segment header",
          "Error: " + at1 + "no end segment: the stream ends inside the display set"}},
        {"empty", {}, {"Error: the stream holds no display set"}},
        {"no marker, and none further on",
         hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 50 47"),
         {"Error: byte 0: no \"PG\" marker (found 00 01); the remaining 16 bytes are not read",
          "Error: the stream holds no display set"}},
        {"bytes before the first segment, one of them a marker whose segment leads nowhere",
         hexBytes("00 50 47 00 00 00 00 00 00 00 00 16 00 05 01") + showSet(),
         {"Error: byte 0: no \"PG\" marker (found 00 50); 15 bytes skipped to the next segment at byte 15"}},
        {"a damaged marker inside a display set",
         damaged(showSet() + clearSet(), 55, 0x00),
         {"Error: " + at1 + "byte 55: no \"PG\" marker (found 00 47); 30 bytes skipped to the next segment at byte 85",
          "Error: " + at1 + "[defined in epoch] palette 0 is not defined in this epoch"}},
        {"a damaged size inside a display set",
         damaged(showSet() + clearSet(), 66, 0xFF),
         {"Error: " + at1 +
              "byte 55: palette segment says 65297 payload bytes but only 126 follow; 30 bytes skipped to the next "
              "segment at byte 85",
          "Error: " + at1 + "[defined in epoch] palette 0 is not defined in this epoch"}},
        {"segment size larger than its fields",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) +
             segment(kWds, 0, 0, fields({{1, 1}, {1, 1}, {100, 2}, {100, 2}, {4, 2}, {2, 2}, {0, 2}})) +
             palette(0, {1, 2, 255}) + object(kShow - kShowLead) + end(0),
         {"Error: " + at1 + "window segment at byte 32 has 12 payload bytes, its fields take 10"}},
        {"end segment before the object",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(0) + palette(0, {1, 2, 255}) + end(0) +
             object(kShow - kShowLead),
         {"Error: " + at1 + "[defined in epoch] object 0 is not defined in this epoch",
          "Error: byte 98: object segment outside a display set (no composition segment before it), skipped"}},
        {"object before its composition",
         object(0) + showSet(),
         {"Error: byte 0: object segment outside a display set (no composition segment before it), skipped"}},
        {"palette after the object",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(0) + object(kShow - kShowLead) +
             palette(0, {1, 2, 255}) + end(0),
         {"Warning: " + at1 +
          "palette segment at byte 91 comes after object segments (the order is composition, "
          "windows, palettes, objects, end)"}},
        {"no end segment",
         truncated(showSet(), 121) + clearSet(),
         {"Error: " + at1 + "no end segment before the next composition segment"}},
        {"unknown segment type",
         showSet() + segment(0x33, 0, 0, hexBytes("01 02")) + clearSet(),
         {"Error: " + at1 + "byte 134: unknown segment type 0x33, skipped"}},
        {"palette entry not defined",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(0) + palette(0, {1, 2}) +
             object(kShow - kShowLead) + end(0) + clearSet(),
         {"Note: " + at1 +
          "[transparent entry] object 0 uses entry 255, which palette 0 does not define: hardware decoders show it "
          "transparent, FFmpeg shows whatever an earlier palette 0 put there (it keeps stale entries)"}},
        {"palette not defined",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}, 3) + window(0) + palette(0, {1, 2, 255}) +
             object(kShow - kShowLead) + end(0),
         {"Error: " + at1 + "[defined in epoch] palette 3 is not defined in this epoch"}},
        {"an epoch that starts decoding while the one before is not yet shown",
         showSet() + showSet(kShow + 100),
         {"Error: display set 2 at 0:00:01.001: [epoch overlap] the epoch starts decoding at 0:00:00.934, while "
          "display set 1 of the epoch before is not yet shown (at 0:00:01.000)",
          "Warning: display set 2 at 0:00:01.001: [decoder busy] decoding ends 5566 ticks (61.84 ms) after the "
          "presentation time: it needs 11566 ticks from the DTS (late start 5733, clearing 5832, waiting for objects "
          "0, writing windows 1), the DTS leaves 6000",
          "Note: display set 2 at 0:00:01.001: composition numbers do not count up in 1 display set (kolvar writes 0 "
          "and 1 for every subtitle); players do not rely on them",
          "Note: every shown subtitle starts a new epoch (2 epochs): players clear the whole plane for each, which "
          "the decoding-time figures include"}},
        {"time going backwards",
         showSet(kClear) + clearSet(kShow, 1),
         {"Error: display set 2 at 0:00:01.000: [time order] time goes backwards: after display set 1 at 0:00:02.000"}},
        // A step forward of half the 32-bit clock or more reads as one back:
        // said once, and what follows is measured from there by every rule.
        {"a step forward of half the 32-bit clock but a tick",
         showSet() + clearSet() + showSet(kClear + kHalfClock - 1) + clearSet(kClear + kHalfClock - 1 + 90000, 1),
         {"Note: display set 3 at 6:37:42.929: composition numbers do not count up in 1 display set (kolvar writes 0 "
          "and 1 for every subtitle); players do not rely on them",
          "Note: every shown subtitle starts a new epoch (2 epochs): players clear the whole plane for each, which "
          "the decoding-time figures include"}},
        {"a step forward of half the 32-bit clock",
         showSet() + clearSet() + showSet(kClear + kHalfClock) + clearSet(kClear + kHalfClock + 90000, 1),
         {"Error: display set 3 at 6:37:42.929: [time order] time goes backwards: after display set 2 at "
          "0:00:02.000 (6:37:42.929 is 6:37:40.929 later, but the 32-bit clock reads a step of 6:37:40.929 or more "
          "as one back)",
          "Note: display set 3 at 6:37:42.929: composition numbers do not count up in 1 display set (kolvar writes 0 "
          "and 1 for every subtitle); players do not rely on them",
          "Note: every shown subtitle starts a new epoch (2 epochs): players clear the whole plane for each, which "
          "the decoding-time figures include"}},
        {"object outside the video",
         showSet(kShow, kShowLead, {0, 1, 0, 1918, 100}) + clearSet(),
         {"Error: " + at1 + "[window limits] window 1 at 1918,100 4x2 reaches outside the 1920x1080 video",
          "Error: " + at1 + "[object placement] object 0 at 1918,100 4x2 reaches outside the 1920x1080 video",
          "Error: " + at2 +
              "[windows fixed] window 1 is defined as 100,100 4x2 within the epoch; an epoch's windows are defined "
              "once and never change"}},
        {"object outside its window",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{0, 1, 0, 102, 100}}) + window(0) + palette(0, {1, 2, 255}) +
             object(kShow - kShowLead) + end(0),
         {"Error: " + at1 + "[object placement] object 0 at 102,100 4x2 lies outside its window 1 at 100,100 4x2"}},
        {"window not defined",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{0, 2}}) + window(0) + palette(0, {1, 2, 255}) +
             object(kShow - kShowLead) + end(0),
         {"Error: " + at1 + "[defined in epoch] object 0 refers to window 2, which this epoch does not define"}},
        {"malformed run-length data",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(0) + palette(0, {1, 2, 255}) +
             object(kShow - kShowLead, hexBytes("01 01 01 00 00 00 84 02 00 00"), 2, 2) + end(0),
         {"Warning: " + at1 + "[object size] object 0 is 2x2, less than 8 pixels on a side",
          "Error: " + at1 +
          "object 0 (2x2): malformed run-length data: line longer than the width (line 0, 3 pixels)"}},
        {"object in two fragments",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(0) + palette(0, {1, 2, 255}) +
             segment(kOds, kShow, kShow - kShowLead,
                     fields({{0, 2}, {0, 1}, {0x80, 1}, {16, 3}, {4, 2}, {2, 2}}) + hexBytes("01 01 00 82 FF")) +
             segment(kOds, kShow, kShow - kShowLead,
                     fields({{0, 2}, {0, 1}, {0x40, 1}}) + hexBytes("00 00 00 84 02 00 00")) +
             end(0),
         {}},
        {"fragment with no first fragment",
         composition(kShow, kShow - kShowLead, 0, 0x80, {}) +
             segment(kOds, 0, 0, fields({{5, 2}, {0, 1}, {0x40, 1}}) + hexBytes("01 00 00")) + end(0),
         {"Error: " + at1 + "object 5: fragment at byte 24 continues data that no first fragment began"}},
        {"first fragment with no last one",
         composition(kShow, kShow - kShowLead, 0, 0x80, {}) + object(0, kObjectData, 4, 2, 0x80) + end(0),
         {"Error: " + at1 + "object 0 has no last fragment"}},
        {"data length field wrong",
         composition(kShow, kShow - kShowLead, 0, 0x80, {}) +
             segment(kOds, 0, 0, fields({{0, 2}, {0, 1}, {0xC0, 1}, {99, 3}, {4, 2}, {2, 2}}) + kObjectData) + end(0),
         {"Error: " + at1 + "object 0: its data length says 99 bytes, its segments carry 16"}},
        {"object larger than 4096",
         composition(kShow, kShow - kShowLead, 0, 0x80, {}) + object(0, hexBytes("01 00 00"), 5000, 1) + end(0),
         {"Warning: " + at1 + "[object size] object 0 is 5000x1, less than 8 pixels on a side",
          "Error: " + at1 + "[object size] object 0 is 5000x1; width and height must be 1 to 4096"}},
        {"objects beyond the decoded object buffer",
         composition(kShow, kShow - kShowLead, 0, 0x80, {}) + object(0, {}, 4096, 1024) +
             object(0, hexBytes("01 00 00"), 1, 1, 0xC0, 1) + end(0),
         {"Error: " + at1 +
              "object 0 (4096x1024): malformed run-length data: fewer lines than the height (line 0, "
              "0 pixels)",
          "Error: " + at1 +
              "[epoch limits] the epoch's objects take 4194305 pixels, more than the 4194304-byte decoded object buffer"}},
        {"three composition objects",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}, {}, {}}) + window(0) + palette(0, {1, 2, 255}) +
             object(kShow - kShowLead) + end(0),
         {"Error: " + at1 + "[epoch limits] 3 composition objects, more than 2"}},
        {"nine palettes",
         [] {
             // Nine palettes, ids 0 to 8, each defining entry 1 only, in one epoch that holds no
             // window or object.
             Bytes stream = composition(kShow, kShow - kShowLead, 0, 0x80, {});
             for (std::uint32_t id = 0; id < 9; ++id) stream = stream + palette(0, {1}, id);
             return stream + end(0);
         }(),
         {"Error: " + at1 + "[epoch limits] more than 8 palettes in the epoch"}},
        {"palette defined again with its version",
         showSet() + composition(kClear, kClear - kClearLead, 1, 0, {{}}) + palette(0, {1, 2, 255}) + end(0),
         {"Warning: " + at2 + "[palette version] palette 0 is defined again with the same version 0"}},
        {"object of an earlier epoch",
         showSet() + composition(kClear, kClear - kShowLead, 1, 0x80, {{}}) + window(0) + palette(0, {1, 2, 255}) +
             end(0),
         {"Error: " + at2 + "[defined in epoch] object 0 is not defined in this epoch",
          "Note: every shown subtitle starts a new epoch (2 epochs): players clear the whole plane for each, which "
          "the decoding-time figures include"}},
        {"window count 0 with a window",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) +
             segment(kWds, 0, 0, fields({{0, 1}, {1, 1}, {100, 2}, {100, 2}, {4, 2}, {2, 2}})) +
             palette(0, {1, 2, 255}) + object(kShow - kShowLead) + end(0),
         {"Warning: " + at1 + "window segment at byte 32 says 0 windows but holds one; read as one window"}},
        {"a full-range palette",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(kShow - kShowLead) +
             segment(kPds, 0, 0,
                     fields({{0, 1}, {0, 1}}) + hexBytes("01 EB 80 80 FF  02 10 F1 80 FF  FF 00 80 80 00")) +
             object(kShow - kShowLead) + end(kShow - kShowLead) + clearSet(),
         {"Warning: " + at1 +
          "[limited range] palette 0 has 1 visible entry outside the limited range (Y 16-235, Cb and Cr 16-240): "
          "full-range colours, which players show shifted; --colours kolvar draws them as written"}},
        {"limited-range entries, and a transparent one outside the range",
         composition(kShow, kShow - kShowLead, 0, 0x80, {{}}) + window(kShow - kShowLead) +
             segment(kPds, 0, 0,
                     fields({{0, 1}, {0, 1}}) + hexBytes("01 EB 10 F0 FF  02 10 F0 10 01  FF 00 00 00 00")) +
             object(kShow - kShowLead) + end(kShow - kShowLead) + clearSet(),
         {}},
        {"too little time to decode",
         showSet(kShow, 5832) + clearSet(),
         {"Warning: " + at1 +
          "[decode time] the DTS leaves 5832 ticks before the PTS; the set's work takes 5833 (0.01 ms short)"}},
        {"starting after the previous set is done",
         showSet(kShow, 5832) + composition(kShow + 1, kShow, 1, 0, {}) + window(kShow) + end(kShow),
         {"Warning: " + at1 +
              "[decode time] the DTS leaves 5832 ticks before the PTS; the set's work takes 5833 (0.01 ms short)",
          "Warning: display set 2 at 0:00:01.000: [decode time] the DTS leaves 1 ticks before the PTS; the set's "
          "work takes 2 (0.01 ms short)",
          "Error: display set 2 at 0:00:01.000: [window gap] shown 1 ticks after display set 1, not more than "
          "writing its windows takes (1)"}},
    };
}

// A palette-only update of the object shown at (100, 100): palette 0 at
// its version, entries given as id, Y, Cr, Cb, alpha.
Bytes paletteUpdate(std::uint32_t pts, std::uint32_t number, std::uint32_t version, const Bytes& entries) {
    // The composition keeps the shown object 0 in window 1 at 100,100 and flags a palette-only
    // update; only palette 0 follows, with no window or object segment, so drawing relies on the
    // object kept from the show set.
    return segment(kPcs, pts, pts - kClearLead,
                   fields({{1920, 2}, {1080, 2}, {0x10, 1}, {number, 2}, {0, 1}, {0x80, 1}, {0, 1}, {1, 1}, {0, 2},
                           {1, 1}, {0, 1}, {100, 2}, {100, 2}})) +
           segment(kPds, pts - kClearLead, pts - kClearLead, fields({{0, 1}, {version, 1}}) + entries) +
           end(pts - kClearLead);
}

// Display set 1 is the show, 2 to 5 the updates and 6 the clear. Only updates that change a
// visible pixel are drawn: set 3 repeats set 2's entry, and set 4 changes entry 7, used by no
// pixel.
TEST(InspectStream, PaletteOnlyUpdatesAreDrawnWhenTheyChangeThePicture) {
    const Bytes stream = showSet() +
                         paletteUpdate(kShow + 9000, 1, 1, hexBytes("01 80 80 80 80")) +  // entry 1 half transparent
                         paletteUpdate(kShow + 18000, 2, 2, hexBytes("01 80 80 80 80")) +  // the same again
                         paletteUpdate(kShow + 27000, 3, 3, hexBytes("07 EB 80 80 FF")) +  // an entry no pixel uses
                         paletteUpdate(kShow + 36000, 4, 4, hexBytes("02 80 80 80 00")) +  // entry 2 transparent
                         clearSet(kClear, 5);
    std::vector<std::size_t> sets;
    std::vector<std::vector<std::uint8_t>> alphas;
    // Keeps only each picture's alpha bytes, one per pixel, in row order.
    const inspect::PictureSink sink = [&](const inspect::DisplaySetRecord& record, const RgbaImage& picture) {
        sets.push_back(record.number);
        std::vector<std::uint8_t> alpha;
        for (std::size_t k = 3; k < picture.pixels.size(); k += 4) alpha.push_back(picture.pixels[k]);
        alphas.push_back(alpha);
    };
    // Passing the sink makes inspectStream draw while it reads; the palette-only updates must
    // raise no error.
    const auto inspection = inspectStream(stream, InspectOptions{}, &sink);
    EXPECT_EQ(inspection.findings.count(Severity::Error), 0u);
    EXPECT_EQ(inspection.summary.shown, 1u);
    // The clear set, 6, draws nothing; in the third picture entry 1 keeps the 0x80 of set 2, so an
    // update changes only the entries it names.
    EXPECT_EQ(sets, (std::vector<std::size_t>{1, 2, 5}));
    // The 4 x 2 object: entries 1, 1, 255, 255 over 2, 2, 2, 2; all but
    // the transparent entry opaque at first.
    EXPECT_EQ(alphas, (std::vector<std::vector<std::uint8_t>>{{255, 255, 0, 0, 255, 255, 255, 255},
                                                             {0x80, 0x80, 0, 0, 255, 255, 255, 255},
                                                             {0x80, 0x80, 0, 0, 0, 0, 0, 0}}));
}

// Each case is checked on its own, its name printed with any mismatch.
TEST(InspectStream, EachBrokenStreamGivesItsMessages) {
    for (const BrokenCase& c : brokenCases()) {
        EXPECT_EQ(findingLines(c.stream), c.findings) << c.name;
    }
}

}  // namespace
}  // namespace kolvar::test
