/*
 * Checks the BDN reader. parseBdn fills a Document from XML text and returns a ReadResult: a
 * status such as Read, Malformed or NotBdn, and for malformed text the line, column and reason.
 * readBdnFile does the same from a path and reports Unreadable when the path cannot be read.
 * readFileHead returns the first kHeadBytes of a file, and startsWithBdnRoot decides from such a
 * head whether the first element is BDN. Attribute values are kept as the file's text, not
 * converted, so booleans and numbers are compared as strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "bdn/bdn_reader.h"
#include "bdn/events.h"
#include "support/temp_dir.h"

namespace kolvar::bdn {
namespace {

// As one exporter writes it: declaration, schema attributes, the summary
// Events element inside Description, upper-case booleans.
constexpr const char* kExporterFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<BDN Version="0.93" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
     xsi:noNamespaceSchemaLocation="BD-03-006-0093b BDN File Format.xsd">
  <Description>
    <Name Title="Film" Content=""/>
    <Language Code="eng"/>
    <Format VideoFormat="1080p" FrameRate="23.976" DropFrame="False"/>
    <Events Type="Graphic" FirstEventInTC="00:00:01:00" LastEventOutTC="00:00:06:00" NumberofEvents="2"/>
  </Description>
  <Events>
    <Event InTC="00:00:01:00" OutTC="00:00:03:12" Forced="False">
      <Graphic Width="640" Height="96" X="640" Y="920">Film_0001.png</Graphic>
    </Event>
    <Event InTC="00:00:04:00" OutTC="00:00:06:00" Forced="True">
      <Graphic Width="500" Height="60" X="710" Y="80">Film_0002_0.png</Graphic>
      <Graphic Width="640" Height="96" X="640" Y="920">Film_0002_1.png</Graphic>
    </Event>
  </Events>
</BDN>
)";

// Events are numbered from 1 in file order. Every value, including DropFrame and Forced, is kept
// as written, so "False" stays upper-case text.
TEST(BdnReader, ReadsAnExportersFile) {
    Document document;
    const ReadResult result = parseBdn(kExporterFile, document);
    ASSERT_EQ(result.status, ReadStatus::Read);
    EXPECT_EQ(document.videoFormat, "1080p");
    EXPECT_EQ(document.frameRate, "23.976");
    EXPECT_EQ(document.dropFrame, "False");
    ASSERT_EQ(document.events.size(), 2u);
    const Event& first = document.events[0];
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.inTc, "00:00:01:00");
    EXPECT_EQ(first.outTc, "00:00:03:12");
    EXPECT_EQ(first.forced, "False");
    ASSERT_EQ(first.graphics.size(), 1u);
    EXPECT_EQ(first.graphics[0].fileName, "Film_0001.png");
    EXPECT_EQ(first.graphics[0].x, "640");
    EXPECT_EQ(first.graphics[0].y, "920");
    EXPECT_EQ(first.graphics[0].width, "640");
    EXPECT_EQ(first.graphics[0].height, "96");
    const Event& second = document.events[1];
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.forced, "True");
    // Several Graphic elements in one Event stay in file order, each with its own name, position
    // and size strings.
    ASSERT_EQ(second.graphics.size(), 2u);
    EXPECT_EQ(second.graphics[0].fileName, "Film_0002_0.png");
    EXPECT_EQ(second.graphics[1].fileName, "Film_0002_1.png");
}

// Another style: a byte-order mark, no declaration, a comment and a
// processing instruction first, attributes in another order, an extra
// attribute, lower-case booleans, entities and non-ASCII file names with
// spaces and line breaks around them, and no Description summary.
TEST(BdnReader, ReadsOtherWritersStyles) {
    // The byte-order mark, comment and processing instruction before the root must not stop either
    // startsWithBdnRoot or the parser, and both are checked on the same text.
    const std::string text =
        "\xEF\xBB\xBF<!-- made by hand -->\n<?tool x?>\n"
        "<BDN Version=\"0.93\"><Description>"
        "<Format DropFrame=\"true\" FrameRate=\"29.97\" VideoFormat=\"1440x1080\" Extra=\"1\"/></Description>"
        "<Events><Event Forced=\"true\" OutTC=\"00:01:00;02\" InTC=\"00:00:59;29\">\n"
        "  <Graphic Y=\"5\" X=\"-3\" Depth=\"8\">\n   Tom &amp; Jerry \xC3\xA9t\xC3\xA9 1.png\n  </Graphic>"
        "<!-- a comment --></Event></Events></BDN>";
    EXPECT_TRUE(startsWithBdnRoot(text));
    Document document;
    ASSERT_EQ(parseBdn(text, document).status, ReadStatus::Read);
    EXPECT_EQ(document.videoFormat, "1440x1080");
    EXPECT_EQ(document.dropFrame, "true");
    ASSERT_EQ(document.events.size(), 1u);
    EXPECT_EQ(document.events[0].forced, "true");
    ASSERT_EQ(document.events[0].graphics.size(), 1u);
    // The file name is trimmed of the spaces and line breaks around it and &amp; is decoded. The
    // UTF-8 bytes of the accented letters pass through unchanged.
    EXPECT_EQ(document.events[0].graphics[0].fileName, "Tom & Jerry \xC3\xA9t\xC3\xA9 1.png");
    // A Graphic without a Width attribute reads as an empty string, not as zero.
    EXPECT_EQ(document.events[0].graphics[0].width, "");
}

TEST(BdnReader, MalformedXmlSaysWhereAndWhy) {
    const struct {
        std::string text;
        std::int64_t line;
        std::int64_t column;
        const char* reason;
    } cases[] = {
        {"<BDN>\n  <Events>\n  </Event>\n</BDN>", 3, 5, "mismatched tag"},
        {"<BDN>\n<Events><Event InTC=\"00:00:01:00 OutTC=\"x\"/>", 2, 41, "not well-formed (invalid token)"},
        {"<BDN>", 1, 6, "no element found"},
        {"", 1, 1, "no element found"},
        {"<BDN>&unknown;</BDN>", 1, 6, "undefined entity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Document document;
        const ReadResult result = parseBdn(c.text, document);
        EXPECT_EQ(result.status, ReadStatus::Malformed);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(result.column, c.column);
        EXPECT_EQ(result.reason, c.reason);
    }
}

// A well-formed file whose root is not BDN gives NotBdn rather than an empty document.
TEST(BdnReader, RefusesAnotherRoot) {
    Document document;
    EXPECT_EQ(parseBdn("<kolvar><Events/></kolvar>", document).status, ReadStatus::NotBdn);
}

// Only events where they belong count: the summary Events element of the
// Description and Graphic elements elsewhere are passed over.
TEST(BdnReader, TakesEventsOnlyFromTheEventList) {
    // The Event inside Description, the Graphic outside any Event and the Graphic nested under
    // Other are all ignored. So only event "b" is kept, and it has no graphics.
    Document document;
    ASSERT_EQ(parseBdn("<BDN><Description><Events><Event InTC=\"a\"/></Events></Description>"
                       "<Graphic>stray.png</Graphic><Events><Event InTC=\"b\"><Other><Graphic>deep.png</Graphic>"
                       "</Other></Event></Events></BDN>",
                       document)
                  .status,
              ReadStatus::Read);
    ASSERT_EQ(document.events.size(), 1u);
    EXPECT_EQ(document.events[0].inTc, "b");
    EXPECT_TRUE(document.events[0].graphics.empty());
}

// 3000 events of about 80 bytes each make the file far longer than kHeadBytes, which is why
// readFileHead of it returns exactly kHeadBytes bytes.
TEST(BdnReader, ReadsAFileInPieces) {
    test::TempDir dir;
    std::string text = "<BDN><Events>";
    for (int k = 0; k < 3000; ++k) text += "<Event InTC=\"00:00:01:00\" OutTC=\"00:00:02:00\"><Graphic>a.png</Graphic></Event>\n";
    text += "</Events></BDN>";
    Document document;
    ASSERT_EQ(readBdnFile(dir.write("film.xml", text).c_str(), document).status, ReadStatus::Read);
    EXPECT_EQ(document.events.size(), 3000u);
    EXPECT_EQ(document.events.back().number, 3000);
    // A missing path and a directory both give Unreadable. readFileHead gives an empty string for
    // a missing file rather than failing.
    EXPECT_EQ(readBdnFile(dir.file("missing.xml").c_str(), document).status, ReadStatus::Unreadable);
    EXPECT_EQ(readBdnFile(dir.path().c_str(), document).status, ReadStatus::Unreadable);
    EXPECT_EQ(readFileHead(dir.file("film.xml").c_str()).size(), kHeadBytes);
    EXPECT_EQ(readFileHead(dir.file("missing.xml").c_str()), "");
}

// The root name is matched case-sensitively, and in these cases it counts only when a space, line
// break, '>' or '/' follows it. A byte-order mark, declaration, comments with '>' inside,
// processing instructions, a DOCTYPE whose entity holds '>' and leading whitespace are all passed
// over. A name inside a comment, an unclosed comment, text before the root, a cut-off "<BDN" and
// empty input give false.
TEST(BdnSniff, FindsTheFirstElement) {
    const struct {
        const char* head;
        bool bdn;
    } cases[] = {
        {"<BDN>", true},
        {"<BDN Version=\"0.93\">", true},
        {"<BDN/>", true},
        {"<BDN\n>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c > d -->\n<?pi ?>\n<!DOCTYPE BDN [<!ENTITY a \">\">]>\n<BDN>",
         true},
        {"  \t\n<BDN>", true},
        {"<BDNX>", false},
        {"<bdn>", false},
        {"<BDN", false},
        {"<kolvar resolution=\"1920,1080\">", false},
        {"<!-- <BDN> -->", false},
        {"<!-- never closed <BDN>", false},
        {"text<BDN>", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(startsWithBdnRoot(c.head), c.bdn) << c.head;
}

}  // namespace
}  // namespace kolvar::bdn
