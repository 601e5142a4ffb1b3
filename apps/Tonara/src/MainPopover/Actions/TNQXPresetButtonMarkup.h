// The pop-up buttons of effect rows: the preset button and the headphone-EQ profile button, each opening its menu.
#pragma once

// Both are 24 high on the row-control background with an up-and-down
// chevron, focusable, and pop up (not pull down) the menu of the effect that
// encloses them when they open, built then: the preset menu, or the profile
// menu. Keys resolve against the effect model. Main thread.
//
//     auto button = makePresetPopupButtonMarkup(true);   // the preset manager it opens shows in the popover

#include <vector>

#include "QXMarkupNode.h"

// The effect's preset summary beside the chevron; its menu one half point above the button.
std::vector<QXMarkupNode> makePresetPopupButtonMarkup(bool inPopover);
// 100 wide: the effect's "presetSummary" ("Profile" until it has one), titled "Profile" for accessibility.
std::vector<QXMarkupNode> makeHeadphoneEQProfileButtonMarkup();
