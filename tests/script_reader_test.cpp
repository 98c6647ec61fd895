/*
 * Drives the script reader at three levels. scanScript parses an in-memory buffer padded with
 * kScriptSlack NUL bytes into root settings and a subtitle table, and reports one console line.
 * matchAt is checked on its own against a position in such a buffer. loadScript reads a file from
 * disk, prints "Info: parsing xml ..." and then scans. The tests check which stream each message
 * reaches and when a key pause is recorded. The scan and load helpers each use a fresh
 * RecordingConsole, so every result holds only that call's output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/console.h"
#include "script/script_reader.h"
#include "support/lcg.h"
#include "support/temp_dir.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

using test::RecordingConsole;

using test::TempDir;

// Collects every output of one scan: the return flag, both filled structures and the console's
// out-stream text.
struct Scanned {
    bool ok = false;
    ScriptSettings settings;
    SubtitleTable table;
    std::string out;
};

// Same padding as scanned in the options tests. The return value and table are kept so that
// failing scripts can be inspected too.
Scanned scan(const std::string& text) {
    std::string data = text + std::string(kScriptSlack, '\0');
    Scanned result;
    RecordingConsole console;
    result.ok = scanScript(data.data(), text.size(), result.settings, result.table, console);
    result.out = console.outText();
    return result;
}

// scanScript alone ends a good scan with this line and a blank line. loadScript prints "Info:
// parsing xml ..." before it.
const char* kOk = "Info: loading xml completed\n\n";

// Table entries are numbered from 1. Values are stored as written: endtime "x" and "1:2:3.4" are
// not checked here, and a '>' or '/' inside quotes does not end the tag.
TEST(ScanScript, StoresRootAndSubtitleAttributes) {
    const Scanned s = scan(
        "<kolvar resolution=\"1920,1080\" defaultoffset=\"0,920\">\n"
        "  <subtitle starttime=\"00:00:54.384\" endtime=\"00:00:56.932\" image=\"a.png\" />\n"
        "  <subtitle starttime=\"1:2:3.4\" endtime=\"x\" offset=\"1000,50\" view=\"forced\" image=\"b/c>d.png\" />\n"
        "</kolvar>\n");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.out, kOk);
    EXPECT_EQ(s.settings.resolution, "1920,1080");
    EXPECT_EQ(s.settings.defaultoffset, "0,920");
    ASSERT_EQ(s.table.entryCount(), 2);
    const SubtitleEntry& first = s.table.entry(1);
    EXPECT_EQ(first.starttime, "00:00:54.384");
    EXPECT_EQ(first.endtime, "00:00:56.932");
    EXPECT_EQ(first.image, "a.png");
    EXPECT_TRUE(first.offset.empty());
    EXPECT_TRUE(first.view.empty());
    const SubtitleEntry& second = s.table.entry(2);
    EXPECT_EQ(second.offset, "1000,50");
    EXPECT_EQ(second.view, "forced");
    EXPECT_EQ(second.image, "b/c>d.png");  // '>' and '/' inside a value are ordinary
}

// Scripts that load, with what a reader must (or must not) have found.
struct AcceptedCase {
    const char* name;
    const char* script;
    int entryCount;
    const char* resolution;
    const char* defaultoffset;
    // nullptr skips the image check; an empty string requires entry 1 to have no image.
    const char* firstImage;  // image of entry 1, when there is one
};

// Each row must scan successfully with only the success message. The rows cover what is still
// accepted: no space before an attribute after a quote, text inside a subtitle, a repeated
// attribute, a second root that adds its entries and overwrites resolution, and values that are
// never unescaped.
TEST(ScanScript, AcceptsTheQuirksOfTheFormat) {
    const AcceptedCase cases[] = {
        {"help text example: quote right before defaultoffset",
         "<kolvar resolution=\"1920,1080\"defaultoffset=\"0,920\">\n"
         "    <subtitle starttime=\"00:00:54.384\" endtime=\"00:00:56.932\" image=\"/home/hoge/sub00000.png\" />\n"
         "</kolvar>\n",
         1, "1920,1080", "", "/home/hoge/sub00000.png"},
        {"self-closing root", "<kolvar />", 0, "", "", nullptr},
        {"empty file", "", 0, "", "", nullptr},
        {"subtitle ended by > and closed by its end tag",
         "<kolvar><subtitle image=\"x.png\">text is discarded</subtitle></kolvar>", 1, "", "", "x.png"},
        {"attributes on indented lines (spaces)",
         "<kolvar>\n<subtitle starttime=\"1\"\n    image=\"sp.png\"\n    view=\"forced\" /></kolvar>", 1, "", "",
         "sp.png"},
        {"attribute after a tab is not found", "<kolvar>\n<subtitle starttime=\"1\"\n\timage=\"tab.png\" /></kolvar>", 1,
         "", "", ""},
        {"space around = hides the value", "<kolvar resolution = \"1,2\"><subtitle image =\"a\" /></kolvar>", 1, "", "",
         ""},
        {"byte order mark and blank lines before the root", "\xEF\xBB\xBF\n\n<kolvar resolution=\"7,8\"/>", 0, "7,8", "",
         nullptr},
        {"attribute given twice keeps the later value", "<kolvar><subtitle image=\"a\" image=\"b\"/></kolvar>", 1, "",
         "", "b"},
        {"subtitle attributes are not taken at root level", "<kolvar image=\"r.png\"><subtitle /></kolvar>", 1, "", "",
         ""},
        {"root attributes are not taken at subtitle level",
         "<kolvar><subtitle resolution=\"1,1\" image=\"i\"/></kolvar>", 1, "", "", "i"},
        {"a second root appends and overwrites",
         "<kolvar resolution=\"1,1\"><subtitle /></kolvar><kolvar resolution=\"2,2\"><subtitle /></kolvar>", 2, "2,2",
         "", ""},
        {"a bare quote inside a tag starts a discarded value",
         "<kolvar \"junk\" resolution=\"3,4\"><subtitle \"x\" image=\"q\"/></kolvar>", 1, "3,4", "", "q"},
        {"an ampersand sequence stays as written", "<kolvar><subtitle image=\"a&amp;b\"/></kolvar>", 1, "", "",
         "a&amp;b"},
        {"empty value", "<kolvar resolution=\"\"><subtitle image=\"\"/></kolvar>", 1, "", "", ""},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = scan(c.script);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.out, kOk);
        EXPECT_EQ(s.table.entryCount(), c.entryCount);
        EXPECT_EQ(s.settings.resolution, c.resolution);
        EXPECT_EQ(s.settings.defaultoffset, c.defaultoffset);
        // A script with no entries has no entry 1 to read, so the image check needs both
        // conditions.
        if (c.firstImage != nullptr && s.table.entryCount() > 0) {
            EXPECT_EQ(s.table.entry(1).image, c.firstImage);
        }
    }
}

// Every row fails and leaves exactly one error line on the out stream. "<kolvar/>" with no space,
// a tab or newline right after a tag name, and "</subtitle >" count as unknown tags. Input cut off
// inside a tag name or after a lone '<' is also an unknown tag, while input cut off inside a
// quoted value, or with a tag left open, is "not valid".
TEST(ScanScript, RejectsBrokenStructureWithItsMessage) {
    const char* unknown = "Error: unknown tag\n";
    const char* root = "Error: the kolvar tag should be in the root\n";
    const char* sub = "Error: the subtitle tag should be in the kolvar tag\n";
    const char* syntax = "Error: XML syntax is wrong\n";
    const char* invalid = "Error: XML is not valid\n";
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"<?xml version=\"1.0\"?><kolvar/>", unknown},
        {"<kolvar><!-- note --></kolvar>", unknown},
        {"<KOLVAR/>", unknown},
        {"<kolvar><Subtitle/></kolvar>", unknown},
        {"<kolvar><subtitle\timage=\"a\"/></kolvar>", unknown},
        {"<kolvar><subtitle\nimage=\"a\"/></kolvar>", unknown},
        {"<kolvar><subtitle></subtitle ></kolvar>", unknown},
        {"<kolvar/>", unknown},
        {"<kolvar><kolvar>", root},
        {"<subtitle />", sub},
        {"<kolvar><subtitle><subtitle /></subtitle></kolvar>", sub},
        {"<kolvar><subtitle /></subtitle></kolvar>", syntax},
        {"<kolvar><subtitle></kolvar>", syntax},
        {"</kolvar>", syntax},
        {"<kolvar>", invalid},
        {"<kolvar><subtitle />", invalid},
        {"<kolvar><subtitle image=\"a", invalid},
        {"<kolvar", unknown},
        {"<kolvar resolution=\"1", invalid},
        {"<kolvar></kolvar><", unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Scanned s = scan(c.script);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.out, c.message);
    }
}

// Over-long values are cut rather than refused. resolution and starttime keep their first 15
// characters and image its first 255.
TEST(ScanScript, CutsLongValuesAtTheirFieldCapacity) {
    const std::string longTime(40, '7');
    const std::string longImage(300, 'i');
    const Scanned s = scan("<kolvar resolution=\"" + longTime + "\"><subtitle starttime=\"" + longTime +
                           "\" image=\"" + longImage + "\" view=\"forced\"/></kolvar>");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.settings.resolution, std::string(15, '7'));
    EXPECT_EQ(s.table.entry(1).starttime, std::string(15, '7'));
    EXPECT_EQ(s.table.entry(1).image, std::string(255, 'i'));
    // view comes after the 300-character image, so finding it shows the cut skipped the rest of
    // the long value without spilling into the next field.
    EXPECT_EQ(s.table.entry(1).view, "forced");  // the next field is untouched
}

// Exactly kMaxSubtitles entries load. One more fails with a message that names 16384, and the
// table still holds kMaxSubtitles entries, none past the limit.
TEST(ScanScript, RefusesMoreThan16384Subtitles) {
    std::string script = "<kolvar>";
    for (int i = 0; i < kMaxSubtitles; ++i) script += "<subtitle />";
    Scanned full = scan(script + "</kolvar>");
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.table.entryCount(), kMaxSubtitles);

    Scanned over = scan(script + "<subtitle /></kolvar>");
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.out, "Error: the script has more than 16384 subtitles\n");
    EXPECT_EQ(over.table.entryCount(), kMaxSubtitles);
}

// Damaged scripts: whatever the bytes, the scan ends with exactly one of its
// messages and never writes past a field (run under AddressSanitizer too).
TEST(ScanScript, EndsWithOneMessageOnDamagedScripts) {
    // This starting script exercises both subtitle endings, self-closing and an end tag, and every
    // attribute field, so edits can reach each path.
    const std::string valid =
        "<kolvar resolution=\"1920,1080\" defaultoffset=\"0,920\">\n"
        "  <subtitle starttime=\"00:00:54.384\" endtime=\"00:00:56.932\" offset=\"10,20\" image=\"a.png\" />\n"
        "  <subtitle starttime=\"1:2:3.4\" view=\"forced\" image=\"b.png\"></subtitle>\n"
        "</kolvar>\n";
    const std::vector<std::string> messages = {
        kOk,
        "Error: unknown tag\n",
        "Error: the kolvar tag should be in the root\n",
        "Error: the subtitle tag should be in the kolvar tag\n",
        "Error: XML syntax is wrong\n",
        "Error: XML is not valid\n",
    };
    // These are the characters the scanner treats specially, plus letters from the tag names and
    // an explicit NUL. sizeof alphabet - 1 leaves out only the literal's terminator, so the
    // explicit NUL, at index 11 of 12, can still be chosen.
    const char alphabet[] = "<>\"/ =\n\tksa\0";
    // A fixed seed replays the same 3000 damaged scripts on every run, so a failing script can be
    // reproduced from the printed text.
    test::Lcg random(12345);
    const auto next = [&random] { return random.next(); };
    for (int round = 0; round < 3000; ++round) {
        std::string script = valid;
        // Each round applies 1 to 6 edits.
        for (std::uint32_t edits = 1 + next() % 6; edits > 0; --edits) {
            // at may equal the length, so an insert can append. A replace there is skipped, and
            // erase trims a count of up to 39 to the end of the string.
            const std::size_t at = next() % (script.size() + 1);
            const char c = alphabet[next() % (sizeof alphabet - 1)];
            switch (next() % 3) {
                case 0: script.insert(at, 1, c); break;
                case 1: if (at < script.size()) script[at] = c; break;
                default: script.erase(at, next() % 40); break;
            }
        }
        const Scanned s = scan(script);
        // The output must be exactly one of the six known messages, never a mix and never nothing.
        EXPECT_NE(std::find(messages.begin(), messages.end(), s.out), messages.end()) << script;
        // Success and the success message must always come together.
        EXPECT_EQ(s.ok, s.out == kOk) << script;
    }
}

TEST(MatchAt, ComparesNameWithDataAtAPosition) {
    // The trailing NUL bytes mirror the padding scanScript gets, so a comparison may read past
    // "<kolvar".
    const char data[] = "ab<kolvar\0\0\0";
    // A match requires the bytes at the given position; position 1 starts at 'b' and fails.
    EXPECT_TRUE(matchAt("<kolvar", data, 2));
    EXPECT_FALSE(matchAt("<kolvar", data, 1));
    // An empty name matches anywhere, and a negative position never matches.
    EXPECT_TRUE(matchAt("", data, 0));
    EXPECT_FALSE(matchAt("ab", data, -1));
}

// Reading from disk: what reaches the console, on which stream, with which pause.
struct LoadResult {
    bool ok;
    std::string out;
    std::string err;
    std::vector<std::string> pauses;
    int entryCount;
};

// Only the entry count of the table is kept; the settings are discarded.
LoadResult load(const std::string& path) {
    RecordingConsole console;
    ScriptSettings settings;
    SubtitleTable table;
    const bool ok = loadScript(path.c_str(), settings, table, console);
    return {ok, console.outText(), console.errText(), console.pauses(), table.entryCount()};
}

// The cases are a missing file, a directory, a path that treats a regular file as a directory,
// and, when not running as root, a file with no permissions. Each fails before "parsing xml"
// appears: the error goes to the err stream and one "key" pause is recorded.
TEST(LoadScript, ReportsFilesThatCannotBeOpened) {
    TempDir dir;
    const std::string notADirectory = dir.write("plain.xml", "<kolvar/>") + "/child.xml";
    std::vector<std::string> paths = {dir.file("missing.xml"), dir.path().string(), notADirectory};
    if (geteuid() != 0) {  // permissions do not stop root
        const std::string unreadable = dir.write("unreadable.xml", "<kolvar/>");
        std::filesystem::permissions(unreadable, std::filesystem::perms::none);
        paths.push_back(unreadable);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const LoadResult r = load(path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.out, "");
        // The message text must match exactly as the reader prints it.
        EXPECT_EQ(r.err, "Error: xml file \"" + path + "\" opening faild\n");
        EXPECT_EQ(r.pauses, std::vector<std::string>{"key"});
    }
}

// This file opens but yields fewer bytes than its reported size. That gives a read error on the
// err stream, with no pause, unlike an open failure.
TEST(LoadScript, ReportsAShortRead) {
    // A sysfs attribute reports a size of a page but reads far fewer bytes.
    const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sysfs attribute to read short";
    const LoadResult r = load(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: xml file \"" + path + "\" read faild\n");
    EXPECT_TRUE(r.pauses.empty());
}

TEST(LoadScript, ReadsEveryByteUnchanged) {
    TempDir dir;
    // Line ends stay two bytes; a NUL byte between tags is just text.
    const std::string crlf = dir.write("crlf.xml", "<kolvar>\r\n<subtitle image=\"a.png\" />\r\n</kolvar>\r\n");
    const LoadResult a = load(crlf);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.out, "Info: parsing xml ...\nInfo: loading xml completed\n\n");
    EXPECT_EQ(a.entryCount, 1);

    // The 19 bytes are "<kolvar>" (8), two NUL bytes (2) and "</kolvar>" (9). The explicit length
    // keeps the NULs in the file.
    const LoadResult withNul = load(dir.write("nul.xml", std::string("<kolvar>\0\0</kolvar>", 19)));
    EXPECT_TRUE(withNul.ok);

    // A zero-byte file opens, scans and loads with no entries.
    const LoadResult empty = load(dir.write("empty.xml", ""));
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.out, "Info: parsing xml ...\nInfo: loading xml completed\n\n");
    EXPECT_EQ(empty.entryCount, 0);

    // Scan errors go to the out stream after the parsing line and record no pause, unlike open
    // failures.
    const LoadResult broken = load(dir.write("broken.xml", "<kolvar>"));
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.out, "Info: parsing xml ...\nError: XML is not valid\n");
    EXPECT_TRUE(broken.pauses.empty());
}

// A defaultoffset set before the call must be cleared even though the script gives none, so no
// value carries over from earlier settings.
TEST(LoadScript, EmptiesDefaultOffsetBeforeScanning) {
    TempDir dir;
    RecordingConsole console;
    ScriptSettings settings;
    settings.defaultoffset.assign("5,5");
    SubtitleTable table;
    ASSERT_TRUE(loadScript(dir.write("s.xml", "<kolvar />").c_str(), settings, table, console));
    EXPECT_TRUE(settings.defaultoffset.empty());
}

}  // namespace
}  // namespace kolvar
