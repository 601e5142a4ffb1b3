// MenuItemAttributesTests: the selection mark joins the item's attributes, the latest mark standing.
#include "MenuItemAttributes.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Marks an item as selected, then marks that result as not selected, checking that each call
// returns a copy in which the one selection entry is written or replaced while the indent carries
// over, as do title and action in the first copy.
TEST(MenuItemAttributes, TheLatestSelectionMarkStandsBesideTheOtherAttributes)
{
    TNMenuItemValue item {.item = {.title = "Speakers", .action = "selectDevice:"}, .attributes = Dictionary {{"indent", 1}}};
    const TNMenuItemValue marked = isSelected(item, true);
    EXPECT_EQ(marked.attributes, (Dictionary {{"indent", 1}, {kMenuItemIsSelectedAttribute, true}}));
    EXPECT_EQ(marked.item.title, "Speakers");
    EXPECT_EQ(marked.item.action, "selectDevice:");
    EXPECT_EQ(isSelected(marked, false).attributes, (Dictionary {{"indent", 1}, {kMenuItemIsSelectedAttribute, false}}));
    EXPECT_EQ(item.attributes, (Dictionary {{"indent", 1}})) << "the item given is a value, left as it was";
}
