// Options a script asks for on its root element: read like the root's
// other settings, decoded to the behaviour they name, refused when unknown.
#include <gtest/gtest.h>

#include <string>

#include "script/script_options.h"
#include "script/script_reader.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

ScriptSettings scanned(const std::string& text) {
    std::string data = text + std::string(kScriptSlack, '\0');
    ScriptSettings settings;
    SubtitleTable table;
    test::RecordingConsole console;
    EXPECT_TRUE(scanScript(data.data(), text.size(), settings, table, console)) << console.outText();
    return settings;
}

TEST(ScriptOptions, AreReadFromTheRootElementOnly) {
    const ScriptSettings settings = scanned(
        "<kolvar resolution=\"1920,1080\" timing=\"exact\" colours=\"bt709\" objects=\"split\" reduce=\"always\">\n"
        "<subtitle starttime=\"0:00:01.000\" endtime=\"0:00:02.000\" timing=\"other\" image=\"a.png\" />\n"
        "</kolvar>\n");
    EXPECT_EQ(settings.timing, "exact");
    EXPECT_EQ(settings.colours, "bt709");
    EXPECT_EQ(settings.objects, "split");
    EXPECT_EQ(settings.reduce, "always");
    EXPECT_EQ(settings.resolution, "1920,1080");

    // Written as the reader finds every attribute: one space before the
    // name, the quote right after '='.
    const ScriptSettings loose = scanned("<kolvar resolution=\"720,576\"\ttiming=\"exact\" colours = \"bt709\" objects=\"split\"/>");
    EXPECT_TRUE(loose.timing.empty());
    EXPECT_TRUE(loose.colours.empty());
    EXPECT_EQ(loose.objects, "split");
}

TEST(ScriptOptions, DecodeToTheBehaviourTheyName) {
    ScriptSettings none;
    EXPECT_EQ(decodeOptions(none), "");
    EXPECT_EQ(none.options.timing, TimingOption::Classic);
    EXPECT_EQ(none.options.colours, ColoursOption::Classic);
    EXPECT_EQ(none.options.objects, ObjectsOption::Classic);
    EXPECT_EQ(none.options.reduce, ReduceOption::Classic);

    struct ColoursCase {
        const char* text;
        ColoursOption colours;
    };
    for (const ColoursCase c : {ColoursCase{"classic", ColoursOption::Classic}, ColoursCase{"bt601", ColoursOption::Bt601},
                                ColoursCase{"bt709", ColoursOption::Bt709}, ColoursCase{"auto", ColoursOption::Auto}}) {
        ScriptSettings settings;
        settings.colours.assign(c.text);
        EXPECT_EQ(decodeOptions(settings), "") << c.text;
        EXPECT_EQ(settings.options.colours, c.colours) << c.text;
    }

    ScriptSettings modern;
    modern.timing.assign("exact");
    modern.objects.assign("split");
    modern.reduce.assign("always");
    EXPECT_EQ(decodeOptions(modern), "");
    EXPECT_EQ(modern.options.timing, TimingOption::Exact);
    EXPECT_EQ(modern.options.objects, ObjectsOption::Split);
    EXPECT_EQ(modern.options.reduce, ReduceOption::Always);
    EXPECT_EQ(modern.options.colours, ColoursOption::Classic);

    ScriptSettings classic;
    classic.timing.assign("classic");
    classic.objects.assign("classic");
    classic.reduce.assign("classic");
    EXPECT_EQ(decodeOptions(classic), "");
    EXPECT_EQ(classic.options.timing, TimingOption::Classic);
    EXPECT_EQ(classic.options.objects, ObjectsOption::Classic);
    EXPECT_EQ(classic.options.reduce, ReduceOption::Classic);
}

TEST(ScriptOptions, UnknownValuesNameTheValuesTheOptionTakes) {
    ScriptSettings settings;
    settings.timing.assign("Exact");  // values are exact, as view="forced" is
    settings.colours.assign("bt.709");
    settings.objects.assign("splitted");
    settings.reduce.assign(" always");
    EXPECT_EQ(decodeOptions(settings),
              "Error: timing=\"Exact\" in the kolvar tag is not known; timing can be \"classic\" or \"exact\"\n"
              "Error: colours=\"bt.709\" in the kolvar tag is not known; colours can be \"classic\", \"bt601\", "
              "\"bt709\" or \"auto\"\n"
              "Error: objects=\"splitted\" in the kolvar tag is not known; objects can be \"classic\" or \"split\"\n"
              "Error: reduce=\" always\" in the kolvar tag is not known; reduce can be \"classic\" or \"always\"\n");
}

}  // namespace
}  // namespace kolvar
