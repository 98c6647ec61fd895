// The script reader and entry decoding over any bytes.
//
// Checks: the scan ends with its completion line or exactly one error line;
// every text it stores stays terminated within its field; decoding each
// entry gives what the C library's sscanf reads with the same patterns,
// keeping the previous entry's values where a text yields none; and the
// three patterns agree with sscanf on any text, not only the short ones a
// script can store.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/subtitle_messages.h"
#include "fuzz_check.h"
#include "platform/console.h"
#include "script/entry_decoding.h"
#include "script/script_options.h"
#include "script/script_reader.h"
#include "script/text_scan.h"
#include "support/recording_console.h"

namespace kolvar::fuzzing {
namespace {

template <std::size_t Capacity>
bool terminatedWithin(const FixedText<Capacity>& text) {
    return std::memchr(text.c_str(), '\0', Capacity) != nullptr;
}

bool allTextsTerminated(const ScriptSettings& settings, const SubtitleTable& table) {
    if (!terminatedWithin(settings.resolution) || !terminatedWithin(settings.defaultoffset) ||
        !terminatedWithin(settings.timing) || !terminatedWithin(settings.colours) ||
        !terminatedWithin(settings.objects) || !terminatedWithin(settings.reduce))
        return false;
    for (const SubtitleEntry& e : table.entries)
        if (!terminatedWithin(e.starttime) || !terminatedWithin(e.endtime) || !terminatedWithin(e.offset) ||
            !terminatedWithin(e.view) || !terminatedWithin(e.image))
            return false;
    return true;
}

std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Success prints the parsing line and the completion line; failure the
// parsing line and one error.
void checkScanMessages(bool loaded, const test::RecordingConsole& console) {
    const std::string out = console.outText();
    FUZZ_CHECK(console.errText().empty());
    if (loaded) {
        FUZZ_CHECK(out == "Info: loading xml completed\n\n");
    } else {
        FUZZ_CHECK(countOf(out, "\n") == 1 && out.rfind("Error: ", 0) == 0);
    }
}

// "%d,%d" as sscanf reads it, into values that keep what is not read.
// True when both values were read.
bool sscanfPair(const char* text, std::int32_t& first, std::int32_t& second) {
    int a = first, b = second;
    const int read = std::sscanf(text, "%d,%d", &a, &b);
    first = a;
    second = b;
    return read == 2;
}

bool sscanfClockTime(const char* text, ClockTime& time) {
    int h = time.hours, m = time.minutes, s = time.seconds, ms = time.millis;
    const int read = std::sscanf(text, "%2d:%2d:%2d.%3d", &h, &m, &s, &ms);
    time = {h, m, s, ms};
    return read == 4;
}

// What decoding must report for an attribute: absent for an empty text,
// parsed when sscanf read the whole pattern.
AttributeState expectedState(const char* text, bool wholePattern) {
    if (text[0] == '\0') return AttributeState::Absent;
    return wholePattern ? AttributeState::Parsed : AttributeState::Malformed;
}

// The word "%s" reads, or nothing when the text has none.
bool sscanfWord(const char* text, std::string& word) {
    std::vector<char> buffer(std::strlen(text) + 1);
    if (std::sscanf(text, "%s", buffer.data()) != 1) return false;
    word = buffer.data();
    return true;
}

bool sameTime(const ClockTime& a, const ClockTime& b) {
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.millis == b.millis;
}

std::int32_t millisecondsWrapped(const ClockTime& t) {
    const std::int64_t ms = ((std::int64_t{t.hours} * 60 + t.minutes) * 60 + t.seconds) * 1000 + t.millis;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

std::string includingLineByPrintf(std::int32_t number, const ClockTime& s, const ClockTime& e, bool forced) {
    char line[256];
    std::snprintf(line, sizeof line, "Info: including subtitle %d... (%d:%02d:%02d.%03d - %d:%02d:%02d.%03d%s)\n",
                  number, s.hours, s.minutes, s.seconds, s.millis, e.hours, e.minutes, e.seconds, e.millis,
                  forced ? " forced" : "");
    return line;
}

// The values decoding must give, worked out with sscanf from the same
// texts; one instance follows the run the way DecodedEntry does.
struct ExpectedEntry {
    ClockTime start, end;
    std::int32_t x = 0, y = 0;
    std::string imageName;
};

void checkEntries(const ScriptSettings& settings, const SubtitleTable& table, std::string_view scriptDir) {
    auto decoded = std::make_unique<DecodedEntry>();
    ExpectedEntry expected;
    for (std::int32_t number = 1; number <= table.entryCount(); ++number) {
        const SubtitleEntry& entry = table.entry(number);
        const EntryReport report = decodeEntry(entry, settings, scriptDir, *decoded);

        const bool startRead = sscanfClockTime(entry.starttime.c_str(), expected.start);
        const bool endRead = sscanfClockTime(entry.endtime.c_str(), expected.end);
        std::string word;
        const bool named = sscanfWord(entry.image.c_str(), word);
        if (named) expected.imageName = word;
        const bool offsetRead = sscanfPair(entry.offset.c_str(), expected.x, expected.y);
        if (entry.offset.empty()) {
            expected.x = settings.defaultX;
            expected.y = settings.defaultY;
        }
        const bool forced = std::strcmp(entry.view.c_str(), "forced") == 0;

        FUZZ_CHECK(report.starttime == expectedState(entry.starttime.c_str(), startRead));
        FUZZ_CHECK(report.endtime == expectedState(entry.endtime.c_str(), endRead));
        FUZZ_CHECK(report.image == expectedState(entry.image.c_str(), named));
        FUZZ_CHECK(report.offset == expectedState(entry.offset.c_str(), offsetRead));
        FUZZ_CHECK(sameTime(decoded->start, expected.start) && sameTime(decoded->end, expected.end));
        FUZZ_CHECK(decoded->startMs == millisecondsWrapped(expected.start));
        FUZZ_CHECK(decoded->endMs == millisecondsWrapped(expected.end));
        FUZZ_CHECK(decoded->x == expected.x && decoded->y == expected.y);
        FUZZ_CHECK(decoded->forced == (forced ? 1 : 0));
        FUZZ_CHECK(decoded->imageName.view() == expected.imageName);
        FUZZ_CHECK(terminatedWithin(decoded->imageName) && terminatedWithin(decoded->imagePath));
        const std::string path = std::string(scriptDir) + expected.imageName;
        FUZZ_CHECK(decoded->imagePath.view() == std::string_view(path).substr(0, decoded->imagePath.kMaxLength));
        FUZZ_CHECK(includingLine(number, decoded->start, decoded->end, decoded->forced != 0) ==
                   includingLineByPrintf(number, expected.start, expected.end, forced));
    }
}

void checkSettings(ScriptSettings settings) {
    const std::int32_t width = settings.videoWidth, height = settings.videoHeight;
    std::int32_t x = settings.defaultX, y = settings.defaultY, w = width, h = height;
    decodeSettings(settings);
    sscanfPair(settings.defaultoffset.c_str(), x, y);
    sscanfPair(settings.resolution.c_str(), w, h);
    FUZZ_CHECK(settings.defaultX == x && settings.defaultY == y);
    FUZZ_CHECK(settings.videoWidth == w && settings.videoHeight == h);
}

// Options: one error line, in attribute order, for each text that is
// neither empty nor one of its option's values; the classic behaviour
// wherever a text is empty.
void checkOptions(ScriptSettings settings) {
    std::string expected;
    const auto expect = [&](const char* name, std::string_view text, std::initializer_list<std::string_view> values,
                            const char* list) {
        if (text.empty() || std::find(values.begin(), values.end(), text) != values.end()) return;
        expected += std::string("Error: ") + name + "=\"" + std::string(text) + "\" in the kolvar tag is not known; " +
                    name + " can be " + list + "\n";
    };
    expect("timing", settings.timing.view(), {"classic", "exact"}, "\"classic\" or \"exact\"");
    expect("colours", settings.colours.view(), {"classic", "bt601", "bt709", "auto"},
           "\"classic\", \"bt601\", \"bt709\" or \"auto\"");
    expect("objects", settings.objects.view(), {"classic", "split"}, "\"classic\" or \"split\"");
    expect("reduce", settings.reduce.view(), {"classic", "always"}, "\"classic\" or \"always\"");
    expect("layout", settings.layout.view(), {"classic", "compliant"}, "\"classic\" or \"compliant\"");
    FUZZ_CHECK(unknownOptionLines(decodeOptions(settings)) == expected);
    if (settings.timing.empty()) FUZZ_CHECK(settings.options.timing == TimingOption::Classic);
    if (settings.colours.empty()) FUZZ_CHECK(settings.options.colours == ColoursOption::Classic);
    if (settings.objects.empty()) FUZZ_CHECK(settings.options.objects == ObjectsOption::Classic);
    if (settings.reduce.empty()) FUZZ_CHECK(settings.options.reduce == ReduceOption::Classic);
    if (settings.layout.empty()) FUZZ_CHECK(settings.options.layout == LayoutOption::Classic);
}

// The three patterns over a text of any length and content.
void checkPatterns(const char* text) {
    std::int32_t first = 11, second = 22;
    TextScan(text).integer(first).literal(',').integer(second);
    std::int32_t firstC = 11, secondC = 22;
    sscanfPair(text, firstC, secondC);
    FUZZ_CHECK(first == firstC && second == secondC);

    ClockTime time{1, 2, 3, 4};
    TextScan(text).integer(time.hours, 2).literal(':').integer(time.minutes, 2).literal(':').integer(
        time.seconds, 2).literal('.').integer(time.millis, 3);
    ClockTime timeC{1, 2, 3, 4};
    sscanfClockTime(text, timeC);
    FUZZ_CHECK(sameTime(time, timeC));

    std::string_view word;
    const bool found = TextScan(text).word(word).ok();
    std::string wordC;
    FUZZ_CHECK(found == sscanfWord(text, wordC));
    FUZZ_CHECK(!found || word == wordC);
}

// One table for every input, emptied each time: reserving room for all
// 16384 entries anew would cost far more than scanning a short input.
SubtitleTable& emptiedTable() {
    static SubtitleTable table;
    table.entries.clear();
    return table;
}

// A directory long enough that some picture paths must be cut at 999.
std::string longScriptDir() { return std::string(800, 'd') + "/"; }

}  // namespace
}  // namespace kolvar::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kolvar;
    std::vector<char> text(data, data + size);
    text.resize(size + kScriptSlack, '\0');

    ScriptSettings settings;
    SubtitleTable& table = fuzzing::emptiedTable();
    test::RecordingConsole console;
    const bool loaded = scanScript(text.data(), size, settings, table, console);
    fuzzing::checkScanMessages(loaded, console);
    FUZZ_CHECK(table.entryCount() <= kMaxSubtitles);
    FUZZ_CHECK(fuzzing::allTextsTerminated(settings, table));
    if (loaded) {
        fuzzing::checkSettings(settings);
        fuzzing::checkOptions(settings);
        decodeSettings(settings);
        fuzzing::checkEntries(settings, table, "scripts/");
        fuzzing::checkEntries(settings, table, fuzzing::longScriptDir());
    }
    fuzzing::checkPatterns(text.data());  // the bytes up to the first zero
    return 0;
}
