// The Settings window's markup: the backdrop's painted part below the toolbar band, each pane shown only while its tab
// is selected, and the Software Update section's Check Now button and channel menu.
#include "SettingsWindowMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/Dispatch/testing/World.h"

#include "MenuView.h"
#include "ModifierFlagMonitor.h"
#include "TNQXSettingsModel.h"

namespace {

using platform::foundation::Value;

// The band takes 115 points off the top of the bounds, and the painted part is whatever remains.
// At 500 points high that leaves 500 - 115 = 385.
TEST(SettingsWindowMarkup, TheBackdropPaintsOnlyBelowTheToolbarsBand)
{
    struct Row {
        const char* name;
        CGRect bounds;
        bool flipped;
        CGRect painted;
    };
    // The flipped flag decides where the top is. Drawn from the top, the painted part of a 500
    // point view starts at y 115; drawn from the bottom it starts at 0 and ends under the band. An
    // 80 point view is shorter than the band, so its height stops at 0 instead of going to -35,
    // and its origin stops at the view's own edge, 80.
    const Row rows[] = {
        {"lower than the band", CGRectMake(0, 0, 440, 80), true, CGRectMake(0, 80, 440, 0)},
        {"taller, drawn from the top", CGRectMake(0, 0, 440, 500), true, CGRectMake(0, 115, 440, 385)},
        {"taller, drawn from the bottom", CGRectMake(0, 0, 440, 500), false, CGRectMake(0, 0, 440, 385)},
        {"exactly the band", CGRectMake(0, 0, 440, 115), true, CGRectMake(0, 115, 440, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CGRect painted = settingsBackdropPaintedRect(row.bounds, row.flipped);
        // The three numbers are compared exactly, which is sound because each row uses whole
        // numbers. The x origin is not compared.
        EXPECT_EQ(painted.origin.y, row.painted.origin.y);
        EXPECT_EQ(painted.size.height, row.painted.size.height);
        EXPECT_EQ(painted.size.width, row.painted.size.width);
    }
}

// Every value of `key` in the node and below it, depth first.
void collect(const QXMarkupNode& node, const char* key, std::vector<std::string>& found)
{
    // A node without the key, or with a value that is not a string, adds nothing, but its children
    // are still searched. The node's own value goes in before those of its children.
    if (const Value* value = node.attributes.find(key); value && value->string())
        found.push_back(*value->string());
    for (const QXMarkupNode& child : node.children)
        collect(child, key, found);
}

TEST(SettingsWindowMarkup, EachPaneIsShownWhileItsTabIsAndTheGeneralPaneBindsItsSettings)
{
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::vector<std::string> shownOn;
    collect(settingsWindowMarkup(), "qxShowOnKey", shownOn);
    // A count of exactly 1 fails both when a pane has lost its key and when two panes would show
    // on the same tab.
    for (const char* key : {"showGeneral", "showAppearance", "showAudio"})
        EXPECT_EQ(std::count(shownOn.begin(), shownOn.end(), key), 1) << key;

    std::vector<std::string> bound;
    // The pane's markup is a list of root nodes, so each root is walked in turn into the same
    // list. The counts below therefore cover the whole pane.
    for (const QXMarkupNode& node : generalPaneMarkup())
        collect(node, "qxValueKey", bound);
    for (const char* key : {"isInLoginItems", "playFeedback", "superVolumeKeys", "versionCheckingEnabled"})
        EXPECT_EQ(std::count(bound.begin(), bound.end(), key), 1) << key;
}

// The version checks the buttons ask the application controller for, in order.
class SoftwareUpdate : public ::testing::Test {
protected:
    // The callbacks are swapped for ones that only write down a word, so a test can compare the
    // checks asked for and their order without any real check being made.
    void SetUp() override
    {
        saved = TNQXSettingsModel::owners();
        // Starting from a copy keeps the other owners as they were; just the three update
        // callbacks are replaced. The untouched `saved` is what TearDown puts back.
        TNSettingsModelOwners owners = saved;
        owners.checkForUpdate = [this] { asked.push_back("update"); };
        owners.checkForDeveloperNews = [this] { asked.push_back("news"); };
        owners.checkForUpdateWithoutUI = [this] { asked.push_back("quiet"); };
        TNQXSettingsModel::setOwners(owners);
    }
    void TearDown() override
    {
        // The monitor is shared between tests. Option left set here would turn the next test's
        // plain Check Now into a request for developer news.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        // The recording callbacks hold `this`, so they must be taken out before the fixture is
        // destroyed.
        TNQXSettingsModel::setOwners(saved);
    }
    // The channel menu as it opens: each item's title with "*" when checked.
    std::vector<std::string> openChannelMenu()
    {
        // A new menu is built at each call, so the check marks show the setting as it is now. The
        // fixture keeps the menu so that a test can choose an item from it after this method has
        // returned.
        menu = platform::appkit::Menu::create();
        std::vector<std::string> shown;
        for (const auto& item : updateChannelMenu()->makeMenuItems()) {
            menu->addItem(item);
            shown.push_back(item->title() + (item->state() == platform::appkit::MenuItemState::On ? "*" : ""));
        }
        return shown;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    TNSettingsModelOwners saved;
    std::vector<std::string> asked;
    std::shared_ptr<platform::appkit::Menu> menu;
};

// Three presses are made: with no modifier, with Option, and with Option and Shift. The flags are
// set straight on the shared monitor, so no key event is needed.
TEST_F(SoftwareUpdate, CheckNowLooksForDeveloperNewsWithOptionHeldElseForANewVersion)
{
    checkNow();
    ModifierFlagMonitor::shared().modifiersPressed.set(platform::appkit::kEventModifierFlagOption);
    checkNow();
    // Shift is added to show that the Option bit alone decides. A comparison of the whole flag
    // value with Option would ask for "update" here.
    ModifierFlagMonitor::shared().modifiersPressed.set(platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagShift);
    checkNow();
    EXPECT_EQ(asked, (std::vector<std::string> {"update", "news", "news"}));
}

TEST_F(SoftwareUpdate, AChannelChosenIsStoredAndCheckedQuietlyEvenWhenChosenAlready)
{
    auto model = TNQXSettingsModel::shared();
    // The rest of the test depends on starting from official releases: the first menu must show
    // its mark there, and choosing index 1 must be a real change.
    ASSERT_FALSE(model->testReleasesEnabled());
    EXPECT_EQ(openChannelMenu(), (std::vector<std::string> {"Official Releases*", "Official and Test Releases"}));
    menu->performActionForItemAtIndex(1);
    // The quiet check is counted at the end, after queued work has been run following each choice.
    world.runUntilIdle();
    EXPECT_TRUE(model->testReleasesEnabled());
    EXPECT_EQ(model->updateChannelValue(), "Official and Test Releases");
    EXPECT_EQ(openChannelMenu(), (std::vector<std::string> {"Official Releases", "Official and Test Releases*"}));
    // The item chosen now is already checked. The setting stays as it is, yet a second "quiet" is
    // recorded, so the check hangs on the choosing and not on a change of value.
    menu->performActionForItemAtIndex(1);
    world.runUntilIdle();
    EXPECT_TRUE(model->testReleasesEnabled());
    EXPECT_EQ(asked, (std::vector<std::string> {"quiet", "quiet"}));
    // The model is shared, so the channel goes back to the official one that this test itself
    // requires at its start.
    model->setTestReleasesEnabled(false);
}

} // namespace

namespace {

// The nine colours count "Match System", which stands above the separator, and the eight named
// ones below it. That makes ten entries in the expected list.
TEST(AppearanceMenus, TheAccentMenuHasNineColoursWithOneSeparatorAndTheFacesHaveTheirPictures)
{
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    auto model = TNQXSettingsModel::shared();
    model->setAccentColorValue("Pink");
    std::vector<std::string> shown;
    // Each item is turned into one string, so a single comparison checks titles, order, the check
    // mark and the pictures. An item without an image would read "Blue (no swatch)" and fail.
    for (const auto& item : accentColorMenu()->makeMenuItems())
        shown.push_back(item->isSeparatorItem() ? "-"
                                                : item->title() + (item->state() == platform::appkit::MenuItemState::On ? "*" : "")
                                + (item->image() ? "" : " (no swatch)"));
    EXPECT_EQ(shown, (std::vector<std::string> {"Match System", "-", "Blue", "Purple", "Pink*", "Red", "Orange", "Yellow", "Green",
                         "Graphite"}));
    const platform::observation::AnyValue swatchValue = model->valueForKey("accentSwatchImage");
    // The typed read gives a pointer that is null when the value holds another type. The first
    // assertion checks the type, the second that the optional inside is filled, and only then is
    // the size read.
    const auto* swatch = swatchValue.get<std::optional<platform::graphics::Image>>();
    ASSERT_TRUE(swatch);
    ASSERT_TRUE(swatch->has_value());
    EXPECT_EQ((*swatch)->size().width, 16);
    model->setMenuIconValue("Speaker (System)");   // a symbol: no bundle here holds the application's own icon
    const platform::observation::AnyValue iconValue = model->valueForKey("menuIconImage");
    const auto* icon = iconValue.get<platform::foundation::Value>();
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->objectAs<platform::appkit::SymbolImage>()) << "the style's template, as the image painters draw it";
    // Both settings are put back through the shared model, so later tests do not find Pink or the
    // system speaker chosen.
    model->setAccentColorValue("Match System");
    model->setMenuIconValue("Speaker (Tonara)");
}

} // namespace
