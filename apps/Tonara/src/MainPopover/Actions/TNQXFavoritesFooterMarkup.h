// The footer's markup: the Add Favorite and Vedid Uvazods pop-up buttons with a spacer between them, and their faces.
#pragma once

// Both buttons are 24 high on the bordered white face with a chevron
// pointing down, one accessibility element each. Add Favorite (145 wide)
// pops up the application menu under itself (showApplicationSelectorMenu)
// for the main model that encloses it; Vedid Uvazods (150 wide) pulls down
// the Vedid Uvazod menu, registers its key equivalents and hands Command-S to
// quickConfigsKeyHandler. Keys resolve against the shared TNQXMainModel. Main thread.
//
//     auto row = QXMarkupNode::stack("hstack", "left", gap, "x", {}, makeFavoritesFooterMarkup());

#include <memory>
#include <vector>

#include "MenuItemConvertible.h"
#include "QXMarkupNode.h"

std::vector<QXMarkupNode> makeFavoritesFooterMarkup();
// The favourite image, 22 square, beside "Add Favorite" in the 13-point regular font, neither taking clicks.
std::vector<QXMarkupNode> makeAddFavoriteFaceMarkup();
// The Vedid Uvazods icon, spinning on "quickConfigSpinToken" (as a save while "quickConfigSpinIsSave"), and its label.
std::vector<QXMarkupNode> makeQuickConfigsFaceMarkup();
// The Vedid Uvazod menu, its actions performed on the main model that encloses the button when it opens (held
// weakly: nothing happens once it has gone).
std::shared_ptr<MenuItemConvertible> makeQuickConfigMenuContent();
