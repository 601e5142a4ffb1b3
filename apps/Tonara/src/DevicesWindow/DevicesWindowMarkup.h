// DevicesWindowMarkup: the Audio Devices window's content: the sidebar beside the detail column in a split whose
// sidebar width is remembered, and the detail column's title, device header and settings.
#pragma once

// Pure builders over the window model's keys (TNQXDevicesWindowModel);
// nothing is kept. The content starts 432 high and at least 800 wide; the
// sidebar starts 249.5 wide and is dragged between 249.5 and 400, its width
// stored under "AudioDevicesWindowSidebarWidth", while the detail column
// keeps at least 500. Main thread, as markup is built.
//
//     QXWindowMarkup markup {"Audio Devices", true, true, [] { return devicesWindowContent(); }};

#include <vector>

#include "QXMarkupNode.h"

inline constexpr const char* kDevicesWindowSidebarWidthKey = "AudioDevicesWindowSidebarWidth";
inline constexpr double kDevicesWindowSidebarWidth = 249.5;
inline constexpr double kDevicesWindowSidebarMaximumWidth = 400;
inline constexpr double kDevicesWindowDetailMinimumWidth = 500;
inline constexpr double kDevicesWindowMinimumWidth = 800;
inline constexpr double kDevicesWindowHeight = 432;

// The window's one root: the split, resizable both ways.
QXMarkupNode devicesWindowContent();
// The sidebar column, then the detail column.
std::vector<QXMarkupNode> devicesWindowSplitChildren();
// The title over the device's header, a divider and the settings.
QXMarkupNode devicesWindowDetailColumn();
// The name row, the Bluetooth pair's "Mode:" row and note, the tab bar and the pane stack.
QXMarkupNode devicesWindowSettingsStack();
