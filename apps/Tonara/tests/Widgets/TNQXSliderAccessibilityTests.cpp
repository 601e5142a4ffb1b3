// TNQXSliderAccessibilityTests: the five replacements on the slider's class reaching the members they
// displaced (added over inherited ones, exchanged with own ones), decibel spacing, and the title that moves
// into the label.
#include "TNQXSliderAccessibility.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClassMembers.h"
#include "SliderTesting.h"

#include <gtest/gtest.h>

using namespace slidertesting;
using platform::runtime::MemberTable;

namespace {

// Installs the replacements before the slider exists, so the tests that start here need no setup
// of their own. Calling it once per table row is fine, because a repeated install leaves the class
// as it was.
std::shared_ptr<TNQXSlider> sliderWith(Dictionary info)
{
    TNQXSliderAccessibility::vlDoSwizzle();
    return makeSlider(std::move(info));
}

} // namespace

TEST(TNQXSliderAccessibility, SpacesDecibelsFromTheirNumbers)
{
    struct Row {
        const char* text;
        const char* spaced;
    };
    // The space goes in where a number runs straight into a dB that ends its word, so "3 dB" gains
    // no second one and a bare "dB" stays whole. Outer blanks are trimmed: "  +12.5dB  " gives
    // "+12.5 dB", and blanks alone give an empty string.
    const Row rows[] = {
        {"-6dB", "-6 dB"},
        {"\u22126dB", "\u22126 dB"},
        {"  +12.5dB  ", "+12.5 dB"},
        {"3 dB", "3 dB"},
        {"6dBx", "6dBx"}, // not a word end
        {"dB", "dB"},
        {"L 3dB, R 4dB", "L 3 dB, R 4 dB"},
        {"   ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(spacedDecibelText(row.text), row.spaced);
    }
}

TEST(TNQXSliderAccessibility, TheReplacementsReachTheMembersTheyDisplaced)
{
    platform::testing::World world;
    TNQXSliderAccessibility::vlDoSwizzle();
    auto cls = QXClass("QXSliderView");
    // Each standard member is the slider's own now, and each replacement's name holds what it displaced.
    for (const auto& pair : TNQXSliderAccessibility::kPairs) {
        SCOPED_TRACE(pair[0]);
        EXPECT_TRUE(MemberTable::defines(*cls, pair[0]));
        EXPECT_TRUE(MemberTable::defines(*cls, pair[1]));
    }
    // Installing again changes nothing.
    auto label = MemberTable::implementation(*cls, "accessibilityLabel");
    TNQXSliderAccessibility::vlDoSwizzle();
    // An exchange done twice would put the displaced member back under its standard name. An
    // unchanged implementation after the second call rules that out.
    EXPECT_EQ(MemberTable::implementation(*cls, "accessibilityLabel"), label);

    struct Row {
        const char* name;
        Dictionary info;
        std::optional<std::string> label, title, help, valueDescription, roleDescription;
    };
    // Expected values follow the field order label, title, help, value description, role
    // description. With a title alone, "Music" moves to the label and the title answers nothing,
    // so it is not given twice. Without axRoleDescription the role description is "slider", while
    // the other absent texts are nullopt rather than empty strings.
    const Row rows[] = {
        {"label and title",
            Dictionary {{"axLabel", "Volume"}, {"axTitle", "Music"}, {"axHelp", "Drag to change"},
                {"axValue", " -6dB"}, {"axRoleDescription", "level"}},
            "Volume", "Music", "Drag to change", "-6 dB", "level"},
        {"only a title: it becomes the label", Dictionary {{"axTitle", "Music"}}, "Music", std::nullopt,
            std::nullopt, std::nullopt, "slider"},
        {"nothing", Dictionary {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "slider"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto slider = sliderWith(row.info);
        EXPECT_EQ(slider->accessibilityLabel(), row.label);
        EXPECT_EQ(slider->accessibilityTitle(), row.title);
        EXPECT_EQ(slider->accessibilityHelp(), row.help);
        EXPECT_EQ(slider->accessibilityValueDescription(), row.valueDescription);
        EXPECT_EQ(slider->accessibilityRoleDescription(), row.roleDescription);
        // The displaced members, reached under the replacements' names.
        auto displacedTitle
            = MemberTable::function<QXAccessibilityTextMember>(*cls, "vlSliderAccessibilityTitle");
        // The displaced member still answers "Music" in the title-only row, where the replacement
        // answers nothing. This shows that the move into the label happens in the replacement and
        // the markup's title is left intact.
        EXPECT_EQ(displacedTitle(*slider),
            row.info.contains("axTitle") ? std::optional<std::string>("Music") : std::nullopt);
    }
}

TEST(TNQXSliderAccessibility, TheHelpIsTheMarkupsAloneNotTheStandardAnswer)
{
    platform::testing::World world;
    auto slider = sliderWith(Dictionary {});
    // The setter gives the standard member something to answer. The replacement reads the markup's
    // axHelp, which is absent here, so the text set by code must not come through.
    slider->setAccessibilityHelp("told by code");
    EXPECT_EQ(slider->accessibilityHelp(), std::nullopt);
}
