// SettingsApplicationPicker: the application picker of the excluded applications' "Add Exclusion" pop-up: the options
// it is filled with, and its filled menu's items made usable there.
#pragma once

// The picker (HLXNode's) leaves some items off and disables others for its
// own uses; the Settings window wants "Select Application..." and every
// item that does something enabled, section headers disabled, and special
// sources under the names the engine gives them. Main thread.
//
//     auto options = applicationPickerOptions(*Bundle::mainBundle());
//     ... the picker fills `menu` with `options` ...
//     adjustApplicationPickerItems(*menu);

#include "platform/AppKit/Menu.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Value.h"

// From the bundle's "DefaultApps.plist": none there, an empty dictionary; otherwise the section list (running, then
// special), an empty submenu list and the file's application identifiers, none when it is no array of texts.
platform::foundation::Value applicationPickerOptions(const platform::foundation::Bundle& bundle);

// Each top-level item: "Select Application..." enabled; an item with an action enabled with its submenu's items, a
// special source's item retitled by the engine's name for it; any other item disabled.
void adjustApplicationPickerItems(platform::appkit::Menu& menu);
