/*
 * Tests for how subtitle script entries and settings are decoded, how each entry's "including
 * subtitle" line is printed, and how integers are scanned. EntrySequence decodes entries one after
 * another into a single DecodedEntry, as a run does. Any value an entry does not fully supply
 * therefore keeps the previous entry's value, and several tests rely on that carry-over. Every
 * decode also adds the driver's numbered line, so the tests can compare the printed output along
 * with the decoded fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/subtitle_messages.h"
#include "platform/console.h"
#include "script/entry_decoding.h"
#include "script/text_scan.h"

namespace kolvar {
namespace {

// An empty string stands for an absent attribute: the report test expects all-empty input to be
// reported as Absent for every attribute.
SubtitleEntry makeEntry(const char* start, const char* end, const char* offset = "", const char* view = "",
                        const char* image = "") {
    SubtitleEntry entry;
    entry.starttime.assign(start);
    entry.endtime.assign(end);
    entry.offset.assign(offset);
    entry.view.assign(view);
    entry.image.assign(image);
    return entry;
}

// Decodes entries in turn into one DecodedEntry and collects the lines the
// driver prints for them, as a run does.
class EntrySequence {
public:
    // The same settings are passed to every decode, so defaults such as defaultX and defaultY
    // apply to each entry in the sequence.
    explicit EntrySequence(ScriptSettings settings = {}) : settings_(settings) {}
    // The returned reference is decoded_ itself, and the next decode overwrites it, so each test
    // checks one result before decoding the next entry. number_ is incremented before use, so the
    // first line reads "subtitle 1". A nonzero forced value adds " forced" to the line.
    const DecodedEntry& decode(const SubtitleEntry& entry, std::string_view scriptDir = "dir/") {
        report_ = decodeEntry(entry, settings_, scriptDir, decoded_);
        out_ += includingLine(++number_, decoded_.start, decoded_.end, decoded_.forced != 0);
        return decoded_;
    }
    const std::string& out() const { return out_; }
    const EntryReport& report() const { return report_; }

private:
    ScriptSettings settings_;
    // This object persists across decodes and is what carries unread values from one entry to the
    // next.
    DecodedEntry decoded_;
    EntryReport report_;
    std::string out_;
    std::int32_t number_ = 0;
};

// The end time 00:01:01.411 becomes 61 × 1000 + 411 = 61411 ms. A name starting with '/' is still
// appended after the script directory.
TEST(DecodeEntry, DecodesTheHelpTextExample) {
    EntrySequence run;
    const DecodedEntry& a = run.decode(makeEntry("00:00:54.384", "00:00:56.932", "", "", "/home/hoge/sub00000.png"));
    EXPECT_EQ(a.startMs, 54384);
    EXPECT_EQ(a.endMs, 56932);
    EXPECT_EQ(a.imagePath, "dir//home/hoge/sub00000.png");  // absolute names are still appended
    const DecodedEntry& b = run.decode(makeEntry("00:00:59.837", "00:01:01.411", "1000,50", "", "sub00001.png"));
    EXPECT_EQ(b.startMs, 59837);
    EXPECT_EQ(b.endMs, 61411);
    EXPECT_EQ(b.x, 1000);
    EXPECT_EQ(b.y, 50);
    const DecodedEntry& c = run.decode(makeEntry("00:01:10.734", "00:01:12.638", "", "forced", "sub00002.png"));
    EXPECT_EQ(c.startMs, 70734);
    EXPECT_EQ(c.endMs, 72638);
    EXPECT_EQ(c.forced, 1);
    EXPECT_EQ(run.out(),
              "Info: including subtitle 1... (0:00:54.384 - 0:00:56.932)\n"
              "Info: including subtitle 2... (0:00:59.837 - 0:01:01.411)\n"
              "Info: including subtitle 3... (0:01:10.734 - 0:01:12.638 forced)\n");
}

// The fraction is read as a plain integer of milliseconds, not as decimal digits, so ".4" gives 4
// ms. For "1:2:3.4" that is 3600000 + 120000 + 3000 + 4 = 3723004. In "00:00:01.0005" only three
// fraction digits are read, giving 0.
TEST(DecodeEntry, TimesFollowTheScanPattern) {
    const struct {
        const char* text;
        ClockTime expected;
        const char* printed;
        std::int32_t ms;
    } cases[] = {
        {"1:2:3.4", {1, 2, 3, 4}, "1:02:03.004", 3723004},
        {"00:00:00.38", {0, 0, 0, 38}, "0:00:00.038", 38},
        {"99:99:99.999", {99, 99, 99, 999}, "99:99:99.999", 362439999},
        {" 1: 2: 3. 4", {1, 2, 3, 4}, "1:02:03.004", 3723004},
        {"-1:00:00.000", {-1, 0, 0, 0}, "-1:00:00.000", -3600000},
        {"00:00:01.0005", {0, 0, 1, 0}, "0:00:01.000", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EntrySequence run;
        // The same text is used for start and end, so the expected line prints the same time
        // twice.
        const DecodedEntry& d = run.decode(makeEntry(c.text, c.text));
        EXPECT_EQ(d.start.hours, c.expected.hours);
        EXPECT_EQ(d.start.minutes, c.expected.minutes);
        EXPECT_EQ(d.start.seconds, c.expected.seconds);
        EXPECT_EQ(d.start.millis, c.expected.millis);
        EXPECT_EQ(d.startMs, c.ms);
        EXPECT_EQ(run.out(), std::string("Info: including subtitle 1... (") + c.printed + " - " + c.printed + ")\n");
    }
}

// In "123:00:00.000" the hours stop after two digits at 12, and then '3' is not the expected ':',
// so minutes, seconds and millis keep 02:03.456. The offset "300" sets only x. "Forced" and "
// forced" do not match the view "forced" exactly, so neither is forced. An empty image keeps
// first.png.
TEST(DecodeEntry, UnreadValuesKeepThePreviousEntrys) {
    EntrySequence run;
    run.decode(makeEntry("01:02:03.456", "01:02:04.789", "10,20", "", "first.png"));
    // Three-digit hours stop at the third digit; no milliseconds keeps the old ones.
    const DecodedEntry& d = run.decode(makeEntry("123:00:00.000", "00:00:54", "300", "Forced", ""));
    EXPECT_EQ(d.start.hours, 12);
    EXPECT_EQ(d.start.minutes, 2);
    EXPECT_EQ(d.start.seconds, 3);
    EXPECT_EQ(d.start.millis, 456);
    EXPECT_EQ(d.end.seconds, 54);
    EXPECT_EQ(d.end.millis, 789);
    EXPECT_EQ(d.x, 300);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.forced, 0);
    EXPECT_EQ(d.imageName, "first.png");
    EXPECT_EQ(d.imagePath, "dir/first.png");
    const DecodedEntry& e = run.decode(makeEntry("", "", "no number", " forced", ""));
    EXPECT_EQ(e.x, 300);
    EXPECT_EQ(e.y, 20);
    EXPECT_EQ(e.forced, 0);
}

// Each attribute is reported absent, read whole, or present but not read
// whole (the values not reached are the previous subtitle's).
TEST(DecodeEntry, ReportsHowEachAttributeFared) {
    // These short names keep the case table readable: Absent, Parsed, Malformed.
    constexpr AttributeState A = AttributeState::Absent, P = AttributeState::Parsed, M = AttributeState::Malformed;
    const struct {
        const char *start, *end, *offset, *image;
        AttributeState starttime, endtime, offsetState, imageState;
    } cases[] = {
        {"", "", "", "", A, A, A, A},
        {"00:00:54.384", "1:2:3.4", "1000,50", "sub.png", P, P, P, P},
        {"00:00:54", "x", "300", "  \t", M, M, M, M},
        {"123:00:00.000", "00:00:01.0005", "1000 ,50", "my pic.png", M, P, M, P},
        {" 1: 2: 3. 4", "-1:00:00.000", "-5,+6", " a", P, P, P, P},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "|" + c.end + "|" + c.offset + "|" + c.image);
        EntrySequence run;
        run.decode(makeEntry(c.start, c.end, c.offset, "", c.image));
        EXPECT_EQ(run.report().starttime, c.starttime);
        EXPECT_EQ(run.report().endtime, c.endtime);
        EXPECT_EQ(run.report().offset, c.offsetState);
        EXPECT_EQ(run.report().image, c.imageState);
    }
}

// Each case first decodes "-1,-1", so any coordinate a case leaves unread shows up as -1. An empty
// offset takes the defaults instead of the carried value.
TEST(DecodeEntry, OffsetsAndDefaults) {
    ScriptSettings settings;
    settings.defaultX = 7;
    settings.defaultY = 920;
    const struct {
        const char* offset;
        std::int32_t x, y;
    } cases[] = {
        {"", 7, 920},  // no offset: the default position
        {"1000,50", 1000, 50},
        {"1000, 50", 1000, 50},  // white space after the comma is skipped
        {"1000 ,50", 1000, -1},  // but not before it
        {"-5,+6", -5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EntrySequence run(settings);
        // This entry presets x and y to -1 before the offset under test is decoded.
        run.decode(makeEntry("", "", "-1,-1"));
        const DecodedEntry& d = run.decode(makeEntry("", "", c.offset));
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
    }
}

// The first entry has no image, so the path is the directory alone. "my pic.png" is read only up
// to the space, and a name of only white space keeps the previous "my". Joining the 900-character
// directory with the 200-character name gives 1100 characters, which are cut to 999.
TEST(DecodeEntry, ImageNamesAndPaths) {
    EntrySequence run;
    EXPECT_EQ(run.decode(makeEntry("", "")).imagePath, "dir/");  // first entry without image
    EXPECT_EQ(run.decode(makeEntry("", "", "", "", "my pic.png")).imageName, "my");
    EXPECT_EQ(run.decode(makeEntry("", "", "", "", "  \t")).imageName, "my");
    // A path longer than its field is cut to 999 characters.
    const std::string longDir(900, 'd');
    const DecodedEntry& d = run.decode(makeEntry("", "", "", "", std::string(200, 'n').c_str()), longDir);
    EXPECT_EQ(d.imagePath.size(), 999u);
}

// The line is checked against printf-style formatting for wide and negative values, including
// INT32_MIN. %02d and %03d set minimum widths only, so longer values are printed whole.
TEST(IncludingLine, MatchesPrintfForEveryKindOfValue) {
    const std::int32_t values[] = {0, 5, -5, 9, 10, 99, -99, 100, 999, -1000, 123456, INT32_MAX, INT32_MIN};
    for (const std::int32_t v : values) {
        for (const bool forced : {false, true}) {
            const ClockTime start{v, v, v, v};
            // The end time mixes fixed fields with v / 2, so the start and end times print
            // differently.
            const ClockTime end{1, v / 2, 2, v};
            const char* format = forced
                                     ? "Info: including subtitle %d... (%d:%02d:%02d.%03d - %d:%02d:%02d.%03d forced)\n"
                                     : "Info: including subtitle %d... (%d:%02d:%02d.%03d - %d:%02d:%02d.%03d)\n";
            EXPECT_EQ(includingLine(v, start, end, forced),
                      formatText(format, v, v, v, v, v, 1, v / 2, 2, v))
                << v;
        }
    }
}

// With an empty setting, the size stays 1920×1080 and the position stays 0,0. "1280" replaces only
// the width. For ",5" the x value fails to read first, so y is not read either and stays 0.
TEST(DecodeSettings, ReadsSizeAndDefaultPosition) {
    const struct {
        const char* resolution;
        const char* defaultoffset;
        std::int32_t width, height, x, y;
    } cases[] = {
        {"", "", 1920, 1080, 0, 0},
        {"1280,720", "0,920", 1280, 720, 0, 920},
        {"1280", "15", 1280, 1080, 15, 0},
        {"abc", ",5", 1920, 1080, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        ScriptSettings settings;
        settings.resolution.assign(c.resolution);
        settings.defaultoffset.assign(c.defaultoffset);
        decodeSettings(settings);
        EXPECT_EQ(settings.videoWidth, c.width);
        EXPECT_EQ(settings.videoHeight, c.height);
        EXPECT_EQ(settings.defaultX, c.x);
        EXPECT_EQ(settings.defaultY, c.y);
    }
}

// Width 0 means no digit limit. The initial value 99 shows that a failed scan leaves the value
// untouched. "-5" with width 1 fails because the single character allowed is only the sign.
// 4294967297 is 2^32 + 1, so its low 32 bits give 1.
TEST(TextScan, IntegersFollowTheCLibrary) {
    const struct {
        const char* text;
        int width;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"42", 0, true, 42},       {"  -7x", 0, true, -7},       {"+", 0, false, 99},
        {"-", 2, false, 99},       {"-5", 1, false, 99},         {"12345", 2, true, 12},
        {"", 0, false, 99},        {"4294967297", 0, true, 1},   {"99999999999999999999", 0, true, -1},
        {"-2147483648", 0, true, INT32_MIN},                      {"-99999999999999999999", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = 99;
        // ok() reports whether a number was read. The value is compared separately, so a failed
        // scan must also leave the value unchanged.
        EXPECT_EQ(TextScan(c.text).integer(value, c.width).ok(), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
}  // namespace kolvar
