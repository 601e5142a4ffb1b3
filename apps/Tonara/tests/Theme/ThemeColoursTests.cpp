// The accent options and the colour sums the theme publishes: the stored choice read safely, the system accent, the highlight content, hex texts and the colour sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/AppKit/SystemAccent.h"
#include "platform/System/OperatingSystemVersion.h"

#include "ThemeColours.h"

using platform::appkit::AppearanceLightTint;
using platform::appkit::SystemAccent;
using platform::foundation::Value;
using platform::graphics::Color;
using platform::graphics::ColorSpace;
using platform::system::OperatingSystemVersion;

namespace {

// Checks the colour functions beneath the theme: reading a stored choice, naming the system
// accent, picking highlight content, judging lightness, writing hex texts and building the colour
// sheet. Several of them read process-wide settings rather than taking arguments, namely the
// system accent, the appearance's lightness function and the system version. Tests override these
// settings, and the fixture withdraws all three overrides after each test. Most cases are tables
// of inputs and expected results, run in a loop and labelled by name.
class ThemeColoursTests : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so an override cannot leak into the next
        // test even when a test stops early.
        SystemAccent::reset();
        AppearanceLightTint::withdraw();
        OperatingSystemVersion::setCurrent(std::nullopt);
    }
};

void expectNear(const Color& actual, const Color& expected)
{
    // The space must match exactly, because equal components in sRGB and Display P3 are different
    // colours.
    EXPECT_EQ(actual.space, expected.space);
    EXPECT_NEAR(actual.red, expected.red, 1e-9);
    EXPECT_NEAR(actual.green, expected.green, 1e-9);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9);
}

TEST_F(ThemeColoursTests, TheNineOptionsInOrderWithGreenTheApplicationsOwnAccent)
{
    std::vector<std::string> names;
    for (const auto& option : appColorOptions())
        names.push_back(option.name);
    EXPECT_EQ(names, (std::vector<std::string> {"Match System", "Blue", "Purple", "Pink", "Red", "Orange", "Yellow",
                         "Green", "Graphite"}));
    // Green, at index 7, is the application's own AccentColor asset, not one named like
    // accentPurple or accentRed.
    expectNear(appColorOptions()[7].color(), assetColour("AccentColor"));
    expectNear(*appAccentColor("Green"), assetColour("AccentColor"));
    expectNear(appColorOptions()[2].color(), assetColour("accentPurple"));
    // Match System depends on the system accent, so looking it up by name gives no colour.
    EXPECT_FALSE(appAccentColor("Match System"));
}

// The defaults are outside input: only an integer 0…8 picks its option, anything else is "Match System".
TEST_F(ThemeColoursTests, AStoredChoiceOutsideTheTableReadsAsMatchSystem)
{
    struct Case {
        const char* name;
        std::optional<Value> stored;
        size_t index;
    };
    // Several rows would pick a real option if they were coerced: 2.5 cut to 2 is Purple, the
    // string 4 is Red and true as 1 is Blue. All must give 0 instead, while 8.0 counts because it
    // is a whole number.
    const std::vector<Case> cases {
        {"absent", std::nullopt, 0},
        {"0", Value(0), 0},
        {"3", Value(3), 3},
        {"8, the last", Value(8), 8},
        {"8.0 as a double", Value(8.0), 8},
        {"9, one past the end", Value(9), 0},
        {"negative", Value(-1), 0},
        {"huge", Value(int64_t(1) << 40), 0},
        {"fractional", Value(2.5), 0},
        {"not a number", Value(std::numeric_limits<double>::quiet_NaN()), 0},
        {"infinite", Value(std::numeric_limits<double>::infinity()), 0},
        {"a string", Value("4"), 0},
        {"a Boolean", Value(true), 0},
    };
    for (const Case& each : cases)
        EXPECT_EQ(selectedAppColorIndex(each.stored), each.index) << each.name;
}

TEST_F(ThemeColoursTests, TheSystemAccentByItsFlagsAndDescription)
{
    struct Case {
        const char* name;
        bool multicolor;
        bool graphite;
        std::string description;
        std::string expected;
    };
    // In the third row the text mentions Green first, but Purple comes earlier in the option table
    // and wins. The first row sets both flags and names Red as well, to show that multicolour goes
    // before everything else. Text without a known name falls back to Blue.
    const std::vector<Case> cases {
        {"multicolour wins", true, true, "Red", "Multi"},
        {"graphite", false, true, "Red", "Graphite"},
        {"the first name in table order", false, false, "a Green or Purple accent", "Purple"},
        {"no colour named", false, false, "sRGB IEC61966-2.1 colorspace 0.1 0.2 0.3 1", "Blue"},
        {"case matters", false, false, "systemred", "Blue"},
    };
    for (const Case& each : cases) {
        SystemAccent::reset();
        SystemAccent::setMulticolor(each.multicolor);
        SystemAccent::setGraphite(each.graphite);
        // The colour is the same in every row, so the differing names can come only from the flags
        // and the description.
        SystemAccent::setEffectiveAccent(Color::sRGB(0.1, 0.2, 0.3), each.description);
        EXPECT_EQ(systemAccentColorName(), each.expected) << each.name;
    }
    SystemAccent::reset();
    // The components are pure red but the text says Orange, and the orange asset is expected: the
    // description decides, not the colour value.
    SystemAccent::setEffectiveAccent(Color::sRGB(1, 0, 0), "Orange accent");
    expectNear(systemAccentAppColor(), assetColour("accentOrange"));
}

TEST_F(ThemeColoursTests, MatchSystemUnderAMulticolourAccentIsTheApplicationsAccentRebuiltInDisplayP3)
{
    SystemAccent::setMulticolor(true);
    // Option 0 works its colour out when asked, so it reflects the multicolour flag set just
    // above.
    const Color matched = appColorOptions()[0].color();
    EXPECT_EQ(matched.space, ColorSpace::DisplayP3);
    expectNear(matched, displayP3Rebuilt(assetColour("AccentColor")));
    // A second check against the library's own conversion, with a wider tolerance of 1e-6, so the
    // rebuilt colour is not compared only with the helper that makes it.
    const Color expected = assetColour("AccentColor").converted(ColorSpace::DisplayP3).value();
    EXPECT_NEAR(matched.red, expected.red, 1e-6);
    EXPECT_NEAR(matched.green, expected.green, 1e-6);
    EXPECT_NEAR(matched.blue, expected.blue, 1e-6);
}

TEST_F(ThemeColoursTests, HighlightContentBySystemVersionAndAccentLightness)
{
    const Color light = Color::sRGB(0.95, 0.95, 0.9);
    const Color dark = Color::sRGB(0.1, 0.3, 0.8);
    struct Case {
        const char* name;
        OperatingSystemVersion version;
        Color accent;
        Color expected;
    };
    // A fifth of the light accent is 0.95 x 0.2 = 0.19 and 0.9 x 0.2 = 0.18. Version 15.6 stays
    // white even for a light accent, which puts the boundary at 16.0. A pattern has no components
    // to judge and falls back to white.
    const std::vector<Case> cases {
        {"15: a light accent still white", {15, 6, 0}, light, Color::sRGB(1, 1, 1)},
        {"26: a dark accent white", {26, 0, 0}, dark, Color::sRGB(1, 1, 1)},
        {"26: a light accent a fifth of it", {26, 0, 0}, light, Color::sRGB(0.19, 0.19, 0.18)},
        {"16.0 is the first that counts", {16, 0, 0}, light, Color::sRGB(0.19, 0.19, 0.18)},
        {"a pattern cannot be converted", {26, 0, 0}, Color::pattern(), Color::sRGB(1, 1, 1)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Only the accent is passed to the function; the version reaches it through this
        // process-wide override.
        OperatingSystemVersion::setCurrent(each.version);
        expectNear(menuHighlightContentColor(each.accent), each.expected);
    }
}

TEST_F(ThemeColoursTests, LightnessByTheAppearanceElseByLuminanceStrictlyAboveTheThreshold)
{
    EXPECT_FALSE(isLightLuminance(0.755));
    // std::nextafter gives the smallest double above 0.755, so together with the line above this
    // fixes a strict comparison at the threshold.
    EXPECT_TRUE(isLightLuminance(std::nextafter(0.755, 1.0)));
    EXPECT_TRUE(isLightTintColor(Color::sRGB(1, 1, 1)));
    EXPECT_FALSE(isLightTintColor(Color::sRGB(0.5, 0.5, 0.5)));
    EXPECT_FALSE(isLightTintColor(Color::pattern()));
    // White counts as light by luminance a few lines up, so a false answer now shows that the
    // offered function takes precedence.
    AppearanceLightTint::offer([](const Color&) { return false; });
    EXPECT_FALSE(isLightTintColor(Color::sRGB(1, 1, 1)));
}

TEST_F(ThemeColoursTests, HexTextsRoundHalfAwayFromZeroInDisplayP3)
{
    struct Case {
        Color color;
        const char* expected;
    };
    // In the third row 0.0627 x 255 is about 15.99, which rounds to 16, or 10 in hex; cutting it
    // off would give 0F. A pattern cannot be converted and reads as black.
    const std::vector<Case> cases {
        {Color::displayP3(1, 0, 0.5), "#FF0080"},              // 127.5 rounds up
        {Color::displayP3(0.25, 0.75, 0), "#40BF00"},          // 63.75 up, 191.25 down
        {Color::displayP3(0.0627, 0.0, 1.0), "#1000FF"},
        {Color::pattern(), "#000000"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(p3HexString(each.color), each.expected);
    // White is the same in sRGB and Display P3, so the conversion leaves all three channels full.
    EXPECT_EQ(p3HexString(Color::sRGB(1, 1, 1)), "#FFFFFF");
}

TEST_F(ThemeColoursTests, TheColourSheetsFiveEntries)
{
    // The version is pinned below 16, where the highlight content is white for any accent, so the
    // last check does not depend on the machine running the test.
    OperatingSystemVersion::setCurrent(OperatingSystemVersion {15, 0, 0});
    const MarkupDictionary sheet = themeColorSheet(Color::displayP3(1, 0, 0.5));
    std::vector<std::string> names;
    for (const auto& [key, value] : sheet)
        names.push_back(*key.string());
    // The order counts as well as the names, since whole vectors are compared.
    EXPECT_EQ(names, (std::vector<std::string> {"ThemeBaseColor", "ThemeBaseColorIgnoringBypass", "ThemeColor",
                         "SelectedThemeColor", "MenuHighlightContentBase"}));
    const MarkupDictionary& base = *sheet.find("ThemeBaseColor")->dictionary();
    EXPECT_EQ(*base.find("qxP3HexColor")->string(), "#FF0080");
    EXPECT_EQ(*base.find("qxColorName")->string(), "accent");
    EXPECT_EQ(base.find("qxMixPercent")->doubleValue(), 40);
    EXPECT_EQ(base.find("effectBypassed")->dictionary()->find("qxDesaturate")->doubleValue(), 100);
    // Removing the one key from a copy and comparing the rest proves that the two entries differ
    // in effectBypassed and nothing else.
    MarkupDictionary withoutBypass = base;
    withoutBypass.remove(Value("effectBypassed"));
    EXPECT_EQ(*sheet.find("ThemeBaseColorIgnoringBypass")->dictionary(), withoutBypass);
    // These two entries hold only a "+" reference, so they carry no colour of their own and take
    // it from ThemeBaseColor.
    EXPECT_EQ(*sheet.find("ThemeColor"), Value(MarkupDictionary {{"+", "ThemeBaseColor"}}));
    EXPECT_EQ(*sheet.find("SelectedThemeColor"), Value(MarkupDictionary {{"+", "ThemeBaseColor"}}));
    const MarkupDictionary& highlight = *sheet.find("MenuHighlightContentBase")->dictionary();
    EXPECT_EQ(*highlight.find("qxColorName")->string(), "menuHighlightContent");
    EXPECT_EQ(*highlight.find("qxP3HexColor")->string(), "#FFFFFF");
}

} // namespace
