// The contents of the footer's two Vedid Uvazod sheets, each resolving its keys against its own model of the main model.
#pragma once

// The manager sheet shows the preset manager's markup (shortcuts and the
// menu-bar toggle shown) over "quickConfigManagerModel"; the save sheet the
// "Create New Config" markup over "saveQuickConfigModel". Main thread.

#include <vector>

#include "QXMarkupNode.h"

std::vector<QXMarkupNode> makeQuickConfigManagerSheetMarkup();
std::vector<QXMarkupNode> makeSaveQuickConfigSheetMarkup();
