// TNQXPresetManagerMarkup: the preset manager's window content over a TNQXPresetManagerModel.
#pragma once

// One root node: the title, the list of the group's presets (icon button,
// editable name, the shortcut cell for Vedid Uvazods, delete button), the
// empty state ("No Presets", "No Configs") over an empty list, and the
// footer (the menu-bar switch for Vedid Uvazods, "Done"). The presenter sets
// "qxFaceModel" on the root to reach its manager. Shown, the root installs
// the manager's key handlers in its window; gone, it finishes the manager.
//
//     auto root = presetManagerMarkup(true, true);   // the Vedid Uvazod manager

#include "QXMarkupNode.h"

QXMarkupNode presetManagerMarkup(bool showsShortcuts, bool showsMenuBarToggle);
