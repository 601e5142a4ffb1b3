// SettingsApplicationPicker: the application picker of the excluded applications' "Add Exclusion" pop-up: the menu
// it fills each time the pop-up opens, and a filled selector menu's items made usable.
#pragma once

// The selector menu (HLXNode's) leaves some items without an action for its
// own uses; the application's menus want "Select Application..." and every
// item that does something enabled, the rest disabled and shown as section
// headers, and special sources under the names the engine gives them. Main
// thread.
//
//     popup.menu = [] { return exclusionPickerMenuContent(*TNQXSettingsModel::shared()); };

#include <memory>

#include "platform/AppKit/Menu.h"

class MenuView;
class TNQXSettingsModel;

// Each top-level item: "Select Application..." enabled; an item with a target or an action enabled with its
// submenu's items, a special source's item retitled by the engine's name for it; any other item disabled, and one
// with a title and no view of its own drawn as a section header.
void adjustApplicationPickerItems(platform::appkit::Menu& menu);

// A new picker over the default applications' options that leaves out the excluded applications; its delegate shows
// any panel on the innermost view's window on the markup's view stack (else the key window, else a new one) and adds
// the chosen application as an exclusion. The model keeps picker and delegate until the next opening. The filled and
// adjusted items come back as one group of a fresh identity.
std::shared_ptr<const MenuView> exclusionPickerMenuContent(TNQXSettingsModel& model);
