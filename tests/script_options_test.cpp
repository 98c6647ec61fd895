// Options a script asks for on its root element: read like the root's
// other settings, decoded to the behaviour they name, refused when unknown.
#include <gtest/gtest.h>

#include <string>

#include "script/script_options.h"
#include "script/script_reader.h"
#include "support/recording_console.h"

namespace kolvar {
namespace {

// Pads the text with kScriptSlack NUL bytes but passes only text.size() as the length, so the
// scanner may look ahead past the end without leaving the buffer. The console output is printed if
// the scan fails. Only the settings are returned; the subtitle table is dropped.
ScriptSettings scanned(const std::string& text) {
    std::string data = text + std::string(kScriptSlack, '\0');
    ScriptSettings settings;
    SubtitleTable table;
    test::RecordingConsole console;
    EXPECT_TRUE(scanScript(data.data(), text.size(), settings, table, console)) << console.outText();
    return settings;
}

// The subtitle's own timing="other" must not overwrite the root's timing="exact". Option
// attributes are stored as raw strings next to resolution, and nothing is decoded at this stage.
TEST(ScriptOptions, AreReadFromTheRootElementOnly) {
    const ScriptSettings settings = scanned(
        "<kolvar resolution=\"1920,1080\" timing=\"exact\" colours=\"bt709\" objects=\"split\" reduce=\"always\" "
        "layout=\"compliant\">\n"
        "<subtitle starttime=\"0:00:01.000\" endtime=\"0:00:02.000\" timing=\"other\" image=\"a.png\" />\n"
        "</kolvar>\n");
    EXPECT_EQ(settings.timing, "exact");
    EXPECT_EQ(settings.colours, "bt709");
    EXPECT_EQ(settings.objects, "split");
    EXPECT_EQ(settings.reduce, "always");
    EXPECT_EQ(settings.layout, "compliant");
    EXPECT_EQ(settings.resolution, "1920,1080");

    // Written as the reader finds every attribute: one space before the
    // name, the quote right after '='.
    const ScriptSettings loose = scanned("<kolvar resolution=\"720,576\"\ttiming=\"exact\" colours = \"bt709\" objects=\"split\"/>");
    // timing follows a tab and colours has spaces around '=', so neither is stored. objects
    // follows a single space and is found.
    EXPECT_TRUE(loose.timing.empty());
    EXPECT_TRUE(loose.colours.empty());
    EXPECT_EQ(loose.objects, "split");
}

// Each row sets the five raw strings, decodes them in place into settings.options, and compares
// the result with the expected enum values.
TEST(ScriptOptions, DecodeToTheBehaviourTheyName) {
    struct OptionsCase {
        const char* timing;
        const char* colours;
        const char* objects;
        const char* reduce;
        const char* layout;
        ScriptOptions expected;
    };
    using T = TimingOption;
    using C = ColoursOption;
    using O = ObjectsOption;
    using R = ReduceOption;
    using L = LayoutOption;
    // The first two rows show that an empty string and "classic" both decode to the default
    // ScriptOptions. The fourth row shows that every option left empty comes out Classic.
    const OptionsCase cases[] = {
        {"", "", "", "", "", {}},  // absent or empty: what every earlier script got
        {"classic", "classic", "classic", "classic", "classic", {}},
        {"exact", "bt709", "split", "always", "compliant", {T::Exact, C::Bt709, O::Split, R::Always, L::Compliant}},
        {"", "bt601", "", "", "", {T::Classic, C::Bt601, O::Classic, R::Classic, L::Classic}},
        {"", "auto", "split", "", "", {T::Classic, C::Auto, O::Split, R::Classic, L::Classic}},
    };
    for (const OptionsCase& c : cases) {
        ScriptSettings settings;
        settings.timing.assign(c.timing);
        settings.colours.assign(c.colours);
        settings.objects.assign(c.objects);
        settings.reduce.assign(c.reduce);
        settings.layout.assign(c.layout);
        // Every row must be understood. On failure only the colours string is printed.
        EXPECT_TRUE(decodeOptions(settings).understood()) << c.colours;
        // This compares with operator== inside EXPECT_TRUE, so a failure prints four of the input
        // strings rather than the two option sets.
        EXPECT_TRUE(settings.options == c.expected) << c.timing << c.colours << c.objects << c.reduce;
    }
}

// Matching is case-sensitive, and surrounding spaces are not trimmed. "Exact", "Compliant" and "
// always" are therefore all unknown, like the misspelt values.
TEST(ScriptOptions, UnknownValuesNameTheValuesTheOptionTakes) {
    ScriptSettings settings;
    settings.timing.assign("Exact");  // values are exact, as view="forced" is
    settings.colours.assign("bt.709");
    settings.objects.assign("splitted");
    settings.reduce.assign(" always");
    settings.layout.assign("Compliant");
    // There is one line per rejected option, in the fixed order timing, colours, objects, reduce,
    // layout. Each line quotes the value exactly as written and lists the accepted values.
    EXPECT_EQ(unknownOptionLines(decodeOptions(settings)),
              "Error: timing=\"Exact\" in the kolvar tag is not known; timing can be \"classic\" or \"exact\"\n"
              "Error: colours=\"bt.709\" in the kolvar tag is not known; colours can be \"classic\", \"bt601\", "
              "\"bt709\" or \"auto\"\n"
              "Error: objects=\"splitted\" in the kolvar tag is not known; objects can be \"classic\" or \"split\"\n"
              "Error: reduce=\" always\" in the kolvar tag is not known; reduce can be \"classic\" or \"always\"\n"
              "Error: layout=\"Compliant\" in the kolvar tag is not known; layout can be \"classic\" or "
              "\"compliant\"\n");
}

// The compliant layout needs limited-range palettes: colours that were not
// given become auto; classic colours contradict it.
TEST(ScriptOptions, TheCompliantLayoutTakesLimitedRangeColours) {
    // This is the whole text settleLayoutColours returns for the one contradicting row, and it
    // must match character for character.
    const std::string contradiction =
        "Error: colours \"classic\" contradicts layout \"compliant\": the compliant layout needs limited-range "
        "palettes, and classic colours are full range; choose colours \"auto\", \"bt601\" or \"bt709\", or "
        "layout \"classic\"\n";
    // given says whether the script wrote colours itself; settled is the colours value expected
    // after the call; error is the expected return value, empty when nothing contradicts.
    const struct {
        LayoutOption layout;
        ColoursOption colours;
        bool given;
        ColoursOption settled;
        std::string error;
    } cases[] = {
        {LayoutOption::Classic, ColoursOption::Classic, false, ColoursOption::Classic, ""},
        {LayoutOption::Classic, ColoursOption::Classic, true, ColoursOption::Classic, ""},
        {LayoutOption::Compliant, ColoursOption::Classic, false, ColoursOption::Auto, ""},
        {LayoutOption::Compliant, ColoursOption::Bt601, true, ColoursOption::Bt601, ""},
        {LayoutOption::Compliant, ColoursOption::Auto, true, ColoursOption::Auto, ""},
        {LayoutOption::Compliant, ColoursOption::Classic, true, ColoursOption::Classic, contradiction},
    };
    // A classic layout leaves colours alone. A compliant layout turns colours that were not given
    // into Auto and keeps any given limited-range choice. Given classic colours with a compliant
    // layout produce the error and keep Classic, unchanged.
    for (const auto& c : cases) {
        ScriptOptions options;
        options.layout = c.layout;
        options.colours = c.colours;
        // An empty string returned means the layout and colours agree.
        EXPECT_EQ(settleLayoutColours(options, c.given), c.error);
        EXPECT_EQ(options.colours, c.settled);
    }
}

}  // namespace
}  // namespace kolvar
