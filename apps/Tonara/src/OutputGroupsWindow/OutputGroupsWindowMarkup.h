// OutputGroupsWindowMarkup: the Output Groups window's content: the split view with the material sidebar and the
// detail column, the sidebar's group list with its New Group and remove buttons, the detail's title row above the
// selected group's header and members or, without a group, the empty state.
#pragma once

// Pure builders, main thread, as all markup is built; bindings read the
// window's model, TNQXOutputGroupsModel, found through the markup's
// environment. The sidebar's width is the split view's, stored under
// "OutputGroupWindowSidebarWidth" in the standard defaults: 240 at first,
// kept within 240…420, the detail at least 480; the window at least 740
// wide, 332 high at first, resizable both ways.
//
//     auto content = outputGroupsWindowContent();   // what the window controller installs

#include <memory>
#include <vector>

#include "QXMarkupNode.h"

class TNQXOutputGroupsModel;

inline constexpr const char* kOutputGroupsSidebarWidthKey = "OutputGroupWindowSidebarWidth";

QXMarkupNode outputGroupsWindowContent();
// The sidebar, then the detail column.
std::vector<QXMarkupNode> outputGroupsSplitChildren();
// The list templates: the group row of the sidebar's list and the member row of the detail's.
std::vector<QXMarkupNode> outputGroupsGroupItemTemplate();
std::vector<QXMarkupNode> outputGroupsMemberItemTemplate();
// The chip with "plus", then the title "New Group".
std::vector<QXMarkupNode> newGroupButtonContent();
// The title "No Output Groups Yet", then the hint naming the button in bold.
std::vector<QXMarkupNode> outputGroupsEmptyState();
QXMarkupNode outputGroupsSidebarContent();
// The title row, then the detail body.
std::vector<QXMarkupNode> outputGroupsDetailContent();

// The New Group button's action: a group named "New Group" (made unique), selected, its name field open.
void createGroupFromNewGroupButton(TNQXOutputGroupsModel& model);
