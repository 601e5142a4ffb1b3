// TNQXPresetManagerTexts: the words the preset manager's rows and empty list read out and show.
#pragma once

// "Name" is the row's preset's name (empty without a preset), "Type" the
// word for the manager group's kind ("preset", "config"; "preset" for a row
// that lost its manager). The names sit between “ and ”.
//
//     presetManagerDeleteTitle(row)    // "Delete “Warm”"
//     presetManagerEmptyText(manager)  // "No Presets"

#include <memory>
#include <string>

namespace platform::appkit {
class View;
}

class TNQXPresetManagerModel;
class TNQXPresetManagerRowModel;

// T1 "“Name” icon", the icon button's title.
std::string presetManagerIconTitle(const TNQXPresetManagerRowModel& row);
// T2 "Select an icon for this Type", the icon button's tool tip.
std::string presetManagerIconToolTip(const TNQXPresetManagerRowModel& row);
// T3 "Type name" with the type capitalised, the name field's title.
std::string presetManagerNameFieldTitle(const TNQXPresetManagerRowModel& row);
// T4 "Delete “Name”".
std::string presetManagerDeleteTitle(const TNQXPresetManagerRowModel& row);
// T5 "“Name” keyboard shortcut".
std::string presetManagerShortcutTitle(const TNQXPresetManagerRowModel& row);
// T6 the row's help; " or shortcut" only for a Vedid Uvazod.
std::string presetManagerRowHelp(const TNQXPresetManagerRowModel& row);
// T7 the shortcut cell's help, while recording and otherwise.
std::string presetManagerShortcutHelp(const TNQXPresetManagerRowModel& row);
// T8 "No Types" with the type capitalised, over the empty list.
std::string presetManagerEmptyText(const TNQXPresetManagerModel& manager);

// The manager's key handlers in the window `view` is shown in (a TNQXWindow):
// Command-Z, then Delete, for key-down events; Delete alone for key
// equivalents. They hold the manager weakly and answer false once it is gone.
void installPresetManagerKeyHandlers(const std::shared_ptr<TNQXPresetManagerModel>& manager, platform::appkit::View& view);
