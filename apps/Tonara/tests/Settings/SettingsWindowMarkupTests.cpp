// The Settings window's markup: the backdrop's painted part below the toolbar band, and each pane shown only while
// its tab is selected.
#include "SettingsWindowMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using platform::foundation::Value;

TEST(SettingsWindowMarkup, TheBackdropPaintsOnlyBelowTheToolbarsBand)
{
    struct Row {
        const char* name;
        CGRect bounds;
        bool flipped;
        CGRect painted;
    };
    const Row rows[] = {
        {"lower than the band", CGRectMake(0, 0, 440, 80), true, CGRectMake(0, 80, 440, 0)},
        {"taller, drawn from the top", CGRectMake(0, 0, 440, 500), true, CGRectMake(0, 115, 440, 385)},
        {"taller, drawn from the bottom", CGRectMake(0, 0, 440, 500), false, CGRectMake(0, 0, 440, 385)},
        {"exactly the band", CGRectMake(0, 0, 440, 115), true, CGRectMake(0, 115, 440, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CGRect painted = settingsBackdropPaintedRect(row.bounds, row.flipped);
        EXPECT_EQ(painted.origin.y, row.painted.origin.y);
        EXPECT_EQ(painted.size.height, row.painted.size.height);
        EXPECT_EQ(painted.size.width, row.painted.size.width);
    }
}

// Every value of `key` in the node and below it, depth first.
void collect(const QXMarkupNode& node, const char* key, std::vector<std::string>& found)
{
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
    for (const char* key : {"showGeneral", "showAppearance", "showAudio"})
        EXPECT_EQ(std::count(shownOn.begin(), shownOn.end(), key), 1) << key;

    std::vector<std::string> bound;
    for (const QXMarkupNode& node : generalPaneMarkup())
        collect(node, "axValueKeyPath", bound);
    EXPECT_EQ(bound, (std::vector<std::string> {"isInLoginItems", "playFeedback", "superVolumeKeys", "versionCheckingEnabled"}));
}

} // namespace
