// DevicePanesMarkup: the Audio Devices window's three panes under the tab bar: the input/output pane, the
// shortcuts pane with its rows, and the advanced pane with the processing switches and the setting locks.
#pragma once

// Pure builders over the window model's keys (the shortcut row over its
// TNQXDeviceHotkeyRowModel); nothing is kept. All three panes are built;
// the model's pane keys show one. Main thread.
//
//     std::vector<QXMarkupNode> panes = DevicePanesMarkup::paneStack();   // input/output, shortcuts, advanced

#include <memory>
#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNQXDeviceHotkeyRowModel;

namespace DevicePanesMarkup {

// The detail column as the window stacks it: title bar, header, the pair's "Mode:" row and note, tab bar and panes,
// 16 in all round; the window's own layout takes its place once it is here.
QXMarkupNode detailColumn();
// The input/output pane, the shortcuts pane and the advanced pane, each shown by its key.
std::vector<QXMarkupNode> paneStack();
// The input/output pane's rows: warning box, volume, level, channels, balance, sample rate.
std::vector<QXMarkupNode> inputOutputPaneContent();
// The single list, then the input and output pair.
std::vector<QXMarkupNode> shortcutsPaneContent();
// The audio-processing group, the software-volume group and the locks group.
std::vector<QXMarkupNode> advancedPaneContent();

// A 400-wide column of the device shortcut rows of the models at `itemsKey`, 11 apart.
QXMarkupNode hotkeyRowList(const std::string& itemsKey);
// The action's name, then the compact recorder of the row's hot key; at half opacity while "disabled".
QXMarkupNode shortcutRow();
std::vector<QXMarkupNode> shortcutRowContent();

// What VoiceOver reads for a row's recorder: its title without colons, then " shortcut"; and its key equivalent
// (empty once the device is gone).
std::string shortcutRecorderTitle(const TNQXDeviceHotkeyRowModel& row);
std::string shortcutRecorderValue(const TNQXDeviceHotkeyRowModel& row);

} // namespace DevicePanesMarkup
