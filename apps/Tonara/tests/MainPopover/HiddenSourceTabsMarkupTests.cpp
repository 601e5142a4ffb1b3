// HiddenSourceTabsMarkupTests: the two hidden-source tabs of each tracked section: in their layout view, the one above
// first, each shown by its section's own key, listing its own sources, its rounded edge facing into the list and its
// own arrow.
#include "TNQXHiddenSourceTabsMarkup.h"

#include <gtest/gtest.h>

#include "MainPopoverTesting.h"
#include "PopoverContentTesting.h"
#include "QXMarkupPrinter.h"

using popover_cells::keyText;

// Builds the tabs' markup for each section and reads it back in two ways: as keys on the nodes,
// and as the printed text of a tab's compiled dictionary. A table holds what each of the four tabs
// should carry, and one loop checks every row of it. The application's markup has to be installed
// before any of this is built.
TEST(HiddenSourceTabsMarkup, EachTabShowsAndListsByItsSectionsOwnKeysWithItsEdgeFacingTheList)
{
    (void)popover_content::compiledContent();   // the application's markup installed, the bundle's images found
    // One row per tab. The radii mirror each other: the tab above has zeros in the first two
    // places and 5.0 in the last two, the tab below the reverse.
    struct Case {
        TNQXHiddenSourceSection section;
        bool above;
        const char* shownKey;
        const char* itemsKey;
        const char* radii;
        const char* arrow;
    };
    const Case cases[] = {
        {TNQXHiddenSourceSection::Applications, true, "applicationsHiddenAboveVisible", "applicationsHiddenAbove", "0.0,0.0,5.0,5.0",
            "icon-recent-audio-above"},
        {TNQXHiddenSourceSection::Applications, false, "applicationsHiddenBelowVisible", "applicationsHiddenBelow", "5.0,5.0,0.0,0.0",
            "icon-recent-audio-below"},
        {TNQXHiddenSourceSection::Excluded, true, "excludedHiddenAboveVisible", "excludedHiddenAbove", "0.0,0.0,5.0,5.0",
            "icon-recent-audio-above"},
        {TNQXHiddenSourceSection::Excluded, false, "excludedHiddenBelowVisible", "excludedHiddenBelow", "5.0,5.0,0.0,0.0",
            "icon-recent-audio-below"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownKey);
        const QXMarkupNode tabs = TNQXHiddenSourceTabsMarkup::makeHiddenSourceTabsMarkup(c.section);
        EXPECT_EQ(tabs.generatedNameStem, "hiddenSourceTabs");
        EXPECT_EQ(keyText(tabs, "axIsIgnored"), "true");
        ASSERT_EQ(tabs.children.size(), 2u);
        // The position is part of the check: the tab above must be child 0 and the tab below child
        // 1.
        const QXMarkupNode& tab = tabs.children[c.above ? 0 : 1];
        EXPECT_EQ(keyText(tab, "qxShowOnKey"), "\"" + std::string(c.shownKey) + "\"");
        EXPECT_EQ(popover_cells::flexText(tab, "sizey"), "20.0");
        const std::string compiled = QXMarkupPrinter::dictionaryText(tab.compileInfo());
        // The closing quote matters: without it "applicationsHiddenAbove" would also match inside
        // "applicationsHiddenAboveVisible".
        EXPECT_NE(compiled.find("\"" + std::string(c.itemsKey) + "\""), std::string::npos) << "its icons' sources";
        EXPECT_NE(compiled.find("\"" + std::string(c.radii) + "\""), std::string::npos) << "rounded toward the list";
        EXPECT_NE(compiled.find(c.arrow), std::string::npos);
        const std::string other = c.above ? "Below" : "Above";
        // "Above" and "Below" are both five letters, so cutting five characters and adding the
        // other word gives the sibling's key: "applicationsHiddenAbove" becomes
        // "applicationsHiddenBelow". With no closing quote, this also rules out the sibling's
        // shown key.
        EXPECT_EQ(compiled.find(std::string(c.itemsKey).substr(0, std::string(c.itemsKey).size() - 5) + other), std::string::npos)
            << "nothing of the other tab's";
    }
}
