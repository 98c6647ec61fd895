// The rules a compliant stream keeps to, as kolvar-inspect checks them: a
// small stream that keeps every rule gives no finding at all, and each case
// changes it to break one rule, or to stand just at a limit, on either side.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "inspect/report.h"
#include "support/pgs_film.h"

namespace kolvar::test {
namespace {

using inspect::InspectOptions;
using inspect::inspectStream;

constexpr std::uint8_t kPds = 0x14, kOds = 0x15, kPcs = 0x16, kWds = 0x17, kEnd = 0x80;

struct Seg {
    std::uint8_t type;
    std::uint32_t pts;
    std::uint32_t dts;
    Bytes payload;
};
using Stream = std::vector<Seg>;

// An 8x8 object of one palette entry: each line one run and its end.
Bytes solidObject(std::uint32_t entry) {
    Bytes data;
    for (int line = 0; line < 8; ++line) data = data + fields({{0, 1}, {0x88, 1}, {entry, 1}, {0, 2}});
    return data;
}

Bytes composition(std::uint32_t number, std::uint32_t state, bool shows, std::uint32_t x = 100) {
    Bytes payload = fields({{1920, 2}, {1080, 2}, {0x10, 1}, {number, 2}, {state, 1}, {0, 1}, {0, 1}, {shows, 1}});
    if (shows) payload = payload + fields({{0, 2}, {1, 1}, {0, 1}, {x, 2}, {100, 2}});
    return payload;
}

Bytes window(std::uint32_t x = 100) { return fields({{1, 1}, {1, 1}, {x, 2}, {100, 2}, {8, 2}, {8, 2}}); }

// Limited-range grey entries with the ids given.
Bytes palette(std::uint32_t version, std::vector<std::uint32_t> entries, std::uint32_t id = 0) {
    Bytes payload = fields({{id, 1}, {version, 1}});
    for (const std::uint32_t e : entries) payload = payload + fields({{e, 1}, {128, 1}, {128, 1}, {128, 1}, {255, 1}});
    return payload;
}

Bytes object(std::uint32_t version, const Bytes& data, std::uint32_t width = 8, std::uint32_t height = 8) {
    return fields({{0, 2}, {version, 1}, {0xC0, 1}, {static_cast<std::uint32_t>(data.size() + 4), 3}, {width, 2},
                   {height, 2}}) +
           data;
}

// Ticks of the decoding model for the 8x8 window and object on an HD plane.
constexpr std::uint32_t kClear = 5832, kWrite = 1, kDecode = 1;
constexpr std::uint32_t kShow1 = 90000, kHide1 = 180000, kShow2 = 270000, kHide2 = 360000;

// One epoch: object 0 shown in window 1, cleared, shown again with new
// content (versions 1) and cleared, with the timestamps of the careful
// layout. Segment k of the vector is set k / 5 ... as listed below.
//   0-4   epoch start at kShow1: PCS, WDS, PDS, ODS, END (work 5833)
//   5-7   clear at kHide1: PCS, WDS, END (work 2)
//   8-12  normal composition at kShow2: PCS, WDS, PDS, ODS, END (work 2)
//   13-15 clear at kHide2: PCS, WDS, END
Stream compliantStream() {
    const std::uint32_t d1 = kShow1 - (kClear + kWrite);
    const std::uint32_t d3 = kShow2 - (kDecode + kWrite);
    return {
        {kPcs, kShow1, d1, composition(0, 0x80, true)},
        {kWds, kShow1 - kWrite, d1, window()},
        {kPds, d1, d1, palette(0, {1, 255})},
        {kOds, d1 + kDecode, d1, object(0, solidObject(1))},
        {kEnd, d1 + kDecode, d1 + kDecode, {}},
        {kPcs, kHide1, kHide1 - 2, composition(1, 0, false)},
        {kWds, kHide1 - kWrite, kHide1 - 2, window()},
        {kEnd, kHide1 - 2, kHide1 - 2, {}},
        {kPcs, kShow2, d3, composition(2, 0, true)},
        {kWds, kShow2 - kWrite, d3, window()},
        {kPds, d3, d3, palette(1, {1, 2, 255})},
        {kOds, d3 + kDecode, d3, object(1, solidObject(2))},
        {kEnd, d3 + kDecode, d3 + kDecode, {}},
        {kPcs, kHide2, kHide2 - 2, composition(3, 0, false)},
        {kWds, kHide2 - kWrite, kHide2 - 2, window()},
        {kEnd, kHide2 - 2, kHide2 - 2, {}},
    };
}

Bytes bytesOf(const Stream& stream) {
    Bytes bytes;
    for (const Seg& s : stream) bytes = bytes + segment(s.type, s.pts, s.dts, s.payload);
    return bytes;
}

// Every finding on its own line, in order.
std::vector<std::string> findingLines(const Stream& stream) {
    const std::string report = inspect::textReport(inspectStream(bytesOf(stream), InspectOptions{}), true);
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Error: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 || line.rfind("Note: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Moves a whole display set (segments first..last) by delta ticks.
void shiftSet(Stream& s, std::size_t first, std::size_t last, std::int64_t delta) {
    for (std::size_t k = first; k <= last; ++k) {
        s[k].pts = static_cast<std::uint32_t>(s[k].pts + delta);
        s[k].dts = static_cast<std::uint32_t>(s[k].dts + delta);
    }
}

// Starts the first set's work earlier by ticks: every DTS, and the times
// of the palette, object and end segments; the composition and the window
// are still shown when they were.
void startFirstSetEarlier(Stream& s, std::uint32_t ticks) {
    for (std::size_t k = 0; k <= 4; ++k) s[k].dts -= ticks;
    for (std::size_t k = 2; k <= 4; ++k) s[k].pts -= ticks;
}

// The third set as an epoch start of its own: the plane is cleared first.
void thirdStartsEpoch(Stream& s) {
    const std::uint32_t d = kShow2 - (kClear + kWrite);
    s[8] = {kPcs, kShow2, d, composition(2, 0x80, true)};
    s[9].dts = d;
    s[10] = {kPds, d, d, palette(0, {1, 2, 255})};
    s[11] = {kOds, d + kDecode, d, object(0, solidObject(2))};
    s[12] = {kEnd, d + kDecode, d + kDecode, {}};
}

// An object of width x 255 lines of alternating entries 1 and 2 (a byte a
// pixel), whose code is made exactly codeBytes long by writing some pixels
// as three-byte runs of one, and one as a two-byte run of entry 0 when an
// odd byte is left. Split over as many segments as it needs.
Stream bigObjectSegments(std::uint32_t pts, std::uint32_t dts, std::size_t codeBytes) {
    constexpr std::size_t kWidth = 4096, kLines = 255;
    std::size_t extra = codeBytes - kLines * (kWidth + 2);
    Bytes code;
    for (std::size_t line = 0; line < kLines; ++line) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            const std::uint8_t entry = x % 2 == 0 ? 1 : 2;
            if (extra >= 2 && extra != 3) {
                code = code + Bytes{0x00, 0x81, entry};
                extra -= 2;
            } else if (extra == 1 || extra == 3) {
                code = code + Bytes{0x00, 0x01};
                extra -= 1;
            } else {
                code.push_back(entry);
            }
        }
        code = code + Bytes{0x00, 0x00};
    }
    Stream segments;
    const auto length = static_cast<std::uint32_t>(code.size() + 4);
    constexpr std::size_t kFirst = 65535 - 11, kLater = 65535 - 4;
    for (std::size_t at = 0; at < code.size();) {
        const std::size_t take = std::min(code.size() - at, at == 0 ? kFirst : kLater);
        const std::uint32_t flags = (at == 0 ? 0x80 : 0) | (at + take == code.size() ? 0x40 : 0);
        Bytes payload = fields({{0, 2}, {0, 1}, {flags, 1}});
        if (at == 0) payload = payload + fields({{length, 3}, {kWidth, 2}, {kLines, 2}});
        payload.insert(payload.end(), code.begin() + static_cast<std::ptrdiff_t>(at),
                       code.begin() + static_cast<std::ptrdiff_t>(at + take));
        segments.push_back({kOds, pts, dts, payload});
        at += take;
    }
    return segments;
}

// The stream with the first object replaced by a 4096x255 one of this much
// code, given the time its decoding takes (65,280 ticks); alone in its own
// window. The coded-data feed cannot bring 1 MiB and the segments before
// it at once, which the findings also say.
Stream bigObjectStream(std::size_t codeBytes) {
    Stream s = compliantStream();
    s.resize(8);
    // Decoding (65,280 ticks) outlasts the plane clear; then the 4096x255
    // window is written (32,640 ticks).
    const std::uint32_t show = 200000, dts = show - (65280 + 32640);
    s[0] = {kPcs, show, dts, composition(0, 0x80, true, 0)};
    s[1] = {kWds, show - 32640, dts, fields({{1, 1}, {1, 1}, {0, 2}, {100, 2}, {4096, 2}, {255, 2}})};
    s[2] = {kPds, dts, dts, palette(0, {1, 2})};
    const Stream big = bigObjectSegments(dts + 65280, dts, codeBytes);
    s[4] = {kEnd, dts + 65280, dts + 65280, {}};
    s.erase(s.begin() + 3);
    s.insert(s.begin() + 3, big.begin(), big.end());
    shiftSet(s, s.size() - 3, s.size() - 1, 300000 - kHide1);
    return s;
}

struct RuleCase {
    const char* name;
    std::function<void(Stream&)> change;
    std::vector<std::string> findings;
};

const std::string at1 = "display set 1 at 0:00:01.000: ";
const std::string at2 = "display set 2 at 0:00:02.000: ";
const std::string at3 = "display set 3 at 0:00:03.000: ";

std::vector<RuleCase> ruleCases() {
    return {
        {"compliant", [](Stream&) {}, {}},
        {"two display sets at one time",
         [](Stream& s) { shiftSet(s, 5, 7, std::int64_t{kShow1} - kHide1); },
         {"Error: display set 2 at 0:00:01.000: [time order] shown at the same time as display set 1"}},
        {"a window set 2 ticks after the one before: more than its window write",
         [](Stream& s) { shiftSet(s, 5, 7, std::int64_t{kShow1} + 2 - kHide1); }, {}},
        {"a window set 1 tick after the one before",
         [](Stream& s) { shiftSet(s, 5, 7, std::int64_t{kShow1} + 1 - kHide1); },
         {"Error: display set 2 at 0:00:01.000: [window gap] shown 1 ticks after display set 1, not more than "
          "writing its windows takes (1)"}},
        {"DTS 0 in a palette segment, as other muxers write it",
         [](Stream& s) { s[2].dts = 0; },
         {"Warning: " + at1 + "[DTS before composition] palette segment at byte 55 has DTS 0, before the "
                              "composition's DTS 0:00:00.935"}},
        {"no decoding times at all",
         [](Stream& s) {
             for (std::size_t k = 0; k <= 4; ++k) s[k].dts = 0;
         },
         {"Warning: " + at1 + "[no decoding times] the composition's DTS is 0: the set carries no decoding times, so "
                              "its timing cannot be checked against the decoding model"}},
        {"a DTS that leaves exactly the work", [](Stream& s) { startFirstSetEarlier(s, 0); }, {}},
        {"a DTS that leaves one tick less than the work",
         [](Stream& s) {
             for (std::size_t k = 0; k <= 4; ++k) s[k].dts += 1;
             for (std::size_t k = 2; k <= 4; ++k) s[k].pts += 1;
         },
         {"Warning: " + at1 + "[decode time] the DTS leaves 5832 ticks before the PTS; the set's work takes 5833 "
                              "(0.01 ms short)"}},
        {"a segment shown after its composition",
         [](Stream& s) { s[4].pts = kShow1 + 1; },
         {"Error: " + at1 + "[segment after composition] end segment at byte 144 is shown at 0:00:01.000, after its "
                            "composition"}},
        {"an object shown before it is decoded",
         [](Stream& s) { s[3].pts = s[3].dts - 1; },
         {"Error: " + at1 + "[shown before decoded] object segment at byte 80 is shown at 0:00:00.935, before its "
                            "DTS 0:00:00.935"}},
        {"a composition waiting 89,999 ticks",
         [](Stream& s) { s[8].dts = kShow2 - 89999; }, {}},
        {"a composition waiting a second",
         [](Stream& s) { s[8].dts = kShow2 - 90000; },
         {"Error: " + at3 + "[wait of a second] composition segment at byte 217 waits 90000 ticks from its DTS to its "
                            "PTS, a second or more"}},
        {"a DTS before the one of the segment before",
         [](Stream& s) { s[2].pts = s[2].dts = s[2].dts + 10; },
         {"Error: " + at1 + "[DTS order] object segment at byte 80 has DTS 0:00:00.935, earlier than the DTS "
                            "0:00:00.935 before it",
          "Error: " + at1 + "[DTS order] end segment at byte 144 has DTS 0:00:00.935, earlier than the DTS "
                            "0:00:00.935 before it"}},
        {"a window waiting twice the plane clear", [](Stream& s) { startFirstSetEarlier(s, kClear); }, {}},
        {"a window waiting one tick more",
         [](Stream& s) { startFirstSetEarlier(s, kClear + 1); },
         {"Warning: " + at1 + "[window wait] window segment at byte 32 waits 11665 ticks from its DTS to its PTS, "
                              "more than twice the plane clear (11664)"}},
        {"a window with no wait",
         [](Stream& s) { s[1].pts = s[1].dts; },
         {"Warning: " + at1 + "[window wait] window segment at byte 32 has its PTS equal to its DTS"}},
        {"an epoch that starts decoding one tick after the epoch before is shown",
         [](Stream& s) {
             thirdStartsEpoch(s);
             shiftSet(s, 5, 7, std::int64_t{s[8].dts} - 1 - kHide1);
         },
         {"Note: every shown subtitle starts a new epoch (2 epochs): players clear the whole plane for each, which "
          "the decoding-time figures include"}},
        {"an epoch that starts decoding when the epoch before is shown",
         [](Stream& s) {
             thirdStartsEpoch(s);
             shiftSet(s, 5, 7, std::int64_t{s[8].dts} - kHide1);
         },
         {"Error: " + at3 + "[epoch overlap] the epoch starts decoding at 0:00:02.935, while display set 2 of the "
                            "epoch before is not yet shown (at 0:00:02.935)",
          "Note: every shown subtitle starts a new epoch (2 epochs): players clear the whole plane for each, which "
          "the decoding-time figures include"}},
        {"a composition number that jumps within the epoch",
         [](Stream& s) { s[5].payload = composition(5, 0, false); },
         {"Warning: " + at2 + "[composition number] composition number 5 follows 0 within the epoch; it counts up "
                              "by one per display set",
          "Note: " + at2 + "composition numbers do not count up in 2 display sets (kolvar writes 0 and 1 for every "
                           "subtitle); players do not rely on them",
          "Warning: " + at3 + "[composition number] composition number 2 follows 5 within the epoch; it counts up "
                              "by one per display set"}},
        {"a palette version that skips one",
         [](Stream& s) { s[10].payload = palette(2, {1, 2, 255}); },
         {"Warning: " + at3 + "[palette version] palette 0 is defined again with version 2, not 1"}},
        {"an object with new content and the same version",
         [](Stream& s) { s[11].payload = object(0, solidObject(2)); },
         {"Warning: " + at3 + "[object version] object 0 is defined again with new content and the same version 0"}},
        {"a window that moves within the epoch",
         [](Stream& s) {
             s[8].payload = composition(2, 0, true, 200);
             s[9].payload = window(200);
             s[14].payload = window(200);
         },
         {"Error: " + at3 + "[windows fixed] window 1 is defined as 200,100 8x8 within the epoch; an epoch's windows "
                            "are defined once and never change"}},
        {"a visible full-range entry",
         [](Stream& s) {
             s[2].payload = fields({{0, 1}, {0, 1}}) + fields({{1, 1}, {236, 1}, {128, 1}, {128, 1}, {255, 1}});
         },
         {"Warning: " + at1 + "[limited range] palette 0 has 1 visible entry outside the limited range (Y 16-235, Cb "
                              "and Cr 16-240): full-range colours, which players show shifted; --colours kolvar "
                              "draws them as written"}},
        {"entry 255 used and not defined",
         [](Stream& s) {
             Bytes data;
             for (int line = 0; line < 8; ++line) data = data + fields({{0, 1}, {0x88, 1}, {255, 1}, {0, 2}});
             s[3].payload = object(0, data);
             s[2].payload = palette(0, {1});
         },
         {"Note: " + at1 + "[transparent entry] object 0 uses entry 255, which palette 0 does not define: hardware "
                           "decoders show it transparent, FFmpeg shows whatever an earlier palette 0 put there (it "
                           "keeps stale entries)"}},
        {"entry 255 used and defined transparent",
         [](Stream& s) {
             Bytes data;
             for (int line = 0; line < 8; ++line) data = data + fields({{0, 1}, {0x88, 1}, {255, 1}, {0, 2}});
             s[3].payload = object(0, data);
             s[2].payload = palette(0, {1}) + fields({{255, 1}, {16, 1}, {128, 1}, {128, 1}, {0, 1}});
         },
         {}},
        {"entry 255 used and defined visible",
         [](Stream& s) {
             Bytes data;
             for (int line = 0; line < 8; ++line) data = data + fields({{0, 1}, {0x88, 1}, {255, 1}, {0, 2}});
             s[3].payload = object(0, data);
             s[2].payload = palette(0, {1, 255});
         },
         {"Error: " + at1 + "[transparent entry] object 0 uses entry 255, which palette 0 defines as a visible "
                            "colour (alpha 255): hardware decoders show entry 255 transparent, so those pixels "
                            "disappear"}},
        {"another entry used and not defined",
         [](Stream& s) { s[3].payload = object(0, solidObject(3)); },
         {"Error: " + at1 + "[palette entries] object 0 uses palette entry 3, which palette 0 does not define in "
                            "this epoch"}},
        {"eight palettes in the epoch",
         [](Stream& s) {
             for (std::uint32_t id = 1; id < 8; ++id) s.insert(s.begin() + 3, {kPds, s[2].pts, s[2].dts, palette(0, {1}, id)});
         },
         {}},
        {"nine palettes in the epoch",
         [](Stream& s) {
             for (std::uint32_t id = 1; id < 9; ++id) s.insert(s.begin() + 3, {kPds, s[2].pts, s[2].dts, palette(0, {1}, id)});
         },
         {"Error: " + at1 + "[epoch limits] more than 8 palettes in the epoch"}},
        {"an object 7 pixels wide",
         [](Stream& s) {
             Bytes data;
             for (int line = 0; line < 8; ++line) data = data + fields({{0, 1}, {0x87, 1}, {1, 1}, {0, 2}});
             s[3].payload = object(0, data, 7, 8);
         },
         {"Warning: " + at1 + "[object size] object 0 is 7x8, less than 8 pixels on a side"}},
    };
}

TEST(ComplianceRules, EachCaseGivesTheFindingsOfItsRule) {
    for (const RuleCase& c : ruleCases()) {
        Stream stream = compliantStream();
        c.change(stream);
        EXPECT_EQ(findingLines(stream), c.findings) << c.name;
    }
}

// The coded-data buffer holds exactly 1 MiB: an object's data length (its
// code, width and height) up to that passes, one byte more does not. The
// feed, which starts with a full buffer, cannot also bring the segments
// before the object in the same tick.
TEST(ComplianceRules, ObjectDataFillsTheCodedDataBufferExactly) {
    const std::string at = "display set 1 at 0:00:02.222: ";
    const auto lines = [](std::size_t codeBytes) { return findingLines(bigObjectStream(codeBytes)); };
    const std::vector<std::string> full = lines((1u << 20) - 4);
    for (const std::string& line : full) EXPECT_EQ(line.find("[coded-data buffer]"), std::string::npos) << line;
    const std::vector<std::string> over = lines((1u << 20) - 3);
    EXPECT_NE(std::find(over.begin(), over.end(),
                        "Error: " + at +
                            "[coded-data buffer] object 0: 1048577 bytes of coded data, more than the 1048576-byte "
                            "buffer holds"),
              over.end());
}

// A rule broken in several display sets is one line, at the first, with its
// count and where; each on its own with every finding asked for.
TEST(ComplianceRules, RepeatedFindingsAreOneLineUnlessEveryOneIsAsked) {
    Stream stream = compliantStream();
    stream[6].pts = stream[6].dts;
    stream[14].pts = stream[14].dts;
    const auto inspection = inspectStream(bytesOf(stream), InspectOptions{});
    const std::string grouped = inspect::textReport(inspection);
    EXPECT_NE(grouped.find("Warning: " + at2 + "[window wait] window segment at byte 181 has its PTS equal to its DTS "
                           "(2 times, in 2 display sets: 2, 4; --all lists every one)\n"),
              std::string::npos)
        << grouped;
    EXPECT_EQ(grouped.find("display set 4 at 0:00:04.000: [window wait]"), std::string::npos) << grouped;
    const std::string every = inspect::textReport(inspection, true);
    EXPECT_NE(every.find("Warning: display set 4 at 0:00:04.000: [window wait] window segment at byte 403 has its PTS "
                         "equal to its DTS\n"),
              std::string::npos)
        << every;
    EXPECT_NE(every.find("0 errors, 2 warnings, 0 notes"), std::string::npos);
}

}  // namespace
}  // namespace kolvar::test
