// The theme applied: the stored choice read safely into the centre, the once-per-process merge, later applications changing only the named colours, the appearance mode following increased contrast, the observers installed once.
#include <gtest/gtest.h>

#include <optional>

#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/PrivateSettings.h"

#include "MWAppThemeCenter.h"
#include "QXColor.h"
#include "QXInfo.h"
#include "QXMenuItemHostingView.h"

#include "ThemeApplication.h"
#include "ThemeColours.h"

using platform::foundation::Value;
using platform::graphics::Color;

namespace {

void store(const Value& value)
{
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(kSelectedAppColorKey, value));
}

std::string themeBaseHex()
{
    const auto info = QXInfo::infoForKey("ThemeBaseColor");
    return info ? info->stringForKey("qxP3HexColor") : "<none>";
}

void expectAccent(const Color& expected)
{
    const auto& center = MWAppThemeCenter::sharedCenter();
    ASSERT_TRUE(center.lightModeAccent() && center.darkModeAccent() && center.tintColor());
    EXPECT_EQ(*center.lightModeAccent(), expected);
    EXPECT_EQ(*center.darkModeAccent(), expected);
    EXPECT_EQ(*center.tintColor(), expected);
    EXPECT_FALSE(center.followsSystemAccent());
}

// One test, in order, since the merge and the observers are once per process.
TEST(ThemeApplicationTests, TheChoiceIsAppliedAndOnlyTheNamedColoursFollowLaterChoices)
{
    MWAppThemeCenter::sharedCenter().reset();
    MWAppThemeCenter::sharedCenter().setFollowSystemAccent(true);
    store(Value(7));
    ThemeApplication::applySelectedAppColor();
    expectAccent(assetColour("AccentColor"));
    EXPECT_EQ(ThemeApplication::counts().onceMerges, 1);
    EXPECT_EQ(ThemeApplication::counts().observerInstalls, 1);
    EXPECT_TRUE(QXInfo::infoForKey("GenericAUSliderItem")) << "the style tables are in the info store";
    const std::string firstHex = themeBaseHex();
    EXPECT_EQ(firstHex, p3HexString(assetColour("AccentColor")));
    const auto firstAccent = QXColor::namedColor("accent");
    ASSERT_TRUE(firstAccent);

    // A second application merges nothing again and changes only the named colours.
    store(Value(4));
    ThemeApplication::applySelectedAppColor();
    expectAccent(assetColour("accentRed"));
    EXPECT_EQ(ThemeApplication::counts().onceMerges, 1);
    EXPECT_EQ(ThemeApplication::counts().observerInstalls, 1);
    EXPECT_EQ(themeBaseHex(), firstHex);
    const auto secondAccent = QXColor::namedColor("accent");
    ASSERT_TRUE(secondAccent);
    EXPECT_NE(*secondAccent, *firstAccent);
    EXPECT_EQ(secondAccent->hexString(), p3HexString(assetColour("accentRed")));

    // A stored index past the table is outside input: Match System, never a read past the nine options.
    store(Value(9));
    ThemeApplication::applySelectedAppColor();
    expectAccent(systemAccentAppColor());
    store(Value(-3));
    ThemeApplication::applySelectedAppColor();
    expectAccent(systemAccentAppColor());
}

TEST(ThemeApplicationTests, IncreasedContrastReappliesTheModeWithTheThemeUnchanged)
{
    auto& workspace = platform::appkit::Workspace::shared();
    ThemeApplication::updateAppearanceMode(false);
    EXPECT_FALSE(ThemeApplication::updateAppearanceMode(true)) << "nothing changed";
    const int before = ThemeApplication::counts().refreshes;
    workspace.postAccessibilityDisplayOptions(!isIncreaseContrastOn(), false);
    const bool on = workspace.accessibilityDisplayShouldIncreaseContrast();
    EXPECT_TRUE(ThemeApplication::updateAppearanceMode(true));
    EXPECT_EQ(isIncreaseContrastOn(), on);
    EXPECT_EQ(ThemeApplication::counts().refreshes, before + 1);
    EXPECT_EQ(QXInfo::appearanceStyles(), QXInfo::Styles {ThemeApplication::appearanceModeName()});
    workspace.postAccessibilityDisplayOptions(!on, false);
    ThemeApplication::updateAppearanceMode(false);
}

TEST(ThemeApplicationTests, TheModeNameFollowsTheThemeInUse)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    ASSERT_TRUE(center.setCurrentTheme(MWAppThemeLight));
    ThemeApplication::updateAppearanceMode(false);
    ASSERT_TRUE(center.setCurrentTheme(MWAppThemeDark));
    EXPECT_TRUE(ThemeApplication::updateAppearanceMode(false));
    EXPECT_EQ(QXInfo::appearanceStyles(), QXInfo::Styles {"darkMode"});
    ASSERT_TRUE(center.setCurrentTheme(MWAppThemeLight));
    EXPECT_TRUE(ThemeApplication::updateAppearanceMode(false));
    EXPECT_EQ(QXInfo::appearanceStyles(), QXInfo::Styles {"lightMode"});
    EXPECT_FALSE(ThemeApplication::updateAppearanceMode(false));
    (void)center.setCurrentTheme(0);
}

} // namespace
