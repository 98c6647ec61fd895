// The root tag's attributes that the reader did not take, each named.
#include <gtest/gtest.h>

#include <string>

#include "script/root_attributes.h"

namespace kolvar {
namespace {

// A tag as written, paired with the exact warning text expected for it; the text is empty when
// every attribute was read.
struct Case {
    const char* tag;
    std::string warnings;
};

// Ends every warning about a known name written in a form the reader did not take.
const std::string kAdvice = " (lower case, one space before the name, = and a double quote right after it)\n";

// An unknown name gets a warning that lists the seven names read. A known name with spaces round
// =, capitals, single quotes, no quotes, or a tab or no space before it is given the form to copy.
// Bare text is called not an attribute.
TEST(RootAttributes, NamesEveryAttributeTheReaderDidNotTake) {
    const Case cases[] = {
        {"<kolvar>", ""},
        {"<kolvar/>", ""},
        {"<kolvar resolution=\"1920,1080\" defaultoffset=\"0,920\" timing=\"exact\" colours=\"auto\" "
         "objects=\"split\" reduce=\"always\">",
         ""},
        // The reader finds a name after any number of spaces, and on a new line's indentation.
        {"<kolvar  timing=\"exact\"\n    reduce=\"always\" />", ""},
        {"<kolvar colors=\"auto\">",
         "Warning: the kolvar tag's attribute colors=\"auto\" is not known and was not read; the kolvar tag reads "
         "resolution, defaultoffset, timing, colours, objects, reduce and layout\n"},
        {"<kolvar timing = \"exact\">",
         "Warning: the kolvar tag's attribute timing = \"exact\" was not read; write it as timing=\"exact\"" + kAdvice},
        {"<kolvar Timing=\"exact\">",
         "Warning: the kolvar tag's attribute Timing=\"exact\" was not read; write it as timing=\"exact\"" + kAdvice},
        {"<kolvar objects='split'>",
         "Warning: the kolvar tag's attribute objects='split' was not read; write it as objects=\"split\"" + kAdvice},
        {"<kolvar\ttiming=\"exact\">",
         "Warning: the kolvar tag's attribute timing=\"exact\" was not read; write it as timing=\"exact\"" + kAdvice},
        // The help text's own example: no space before defaultoffset.
        {"<kolvar resolution=\"1920,1080\"defaultoffset=\"0,920\">",
         "Warning: the kolvar tag's attribute defaultoffset=\"0,920\" was not read; write it as "
         "defaultoffset=\"0,920\"" +
             kAdvice},
        {"<kolvar forced \"junk\" reduce=always>",
         "Warning: the kolvar tag's attribute forced is not known and was not read; the kolvar tag reads "
         "resolution, defaultoffset, timing, colours, objects, reduce and layout\n"
         "Warning: the kolvar tag's text \"junk\" is not an attribute and was not read\n"
         "Warning: the kolvar tag's attribute reduce=always was not read; write it as reduce=\"always\"" +
             kAdvice},
    };
    // Each tag's warnings come back as one string, one line per unread attribute, in the order
    // they appear.
    for (const Case& c : cases) EXPECT_EQ(unreadRootAttributes(c.tag), c.warnings) << c.tag;
}

}  // namespace
}  // namespace kolvar
