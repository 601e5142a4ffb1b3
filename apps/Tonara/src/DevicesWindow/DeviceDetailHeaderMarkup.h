// DeviceDetailHeaderMarkup: the top of the Audio Devices window's detail column: the title bar's content, the
// nickname and icon header, the "Output Only" note, the pane tab bar, the note painter every note of the panes uses
// and the "Output Only" warning box.
#pragma once

// Pure builders over the window model's keys; nothing is kept. Lists come
// as the nodes their caller stacks. Main thread.
//
//     std::vector<QXMarkupNode> tabs = DeviceDetailHeaderMarkup::paneTabBar();   // divider, segments, divider
//     QXMarkupNode note = DeviceDetailHeaderMarkup::noteLabel(" Keep it short.");  // "Note: Keep it short."

#include <string>
#include <vector>

#include "QXMarkupNode.h"
#include "QXMarkupPainter.h"

namespace DeviceDetailHeaderMarkup {

// The title, a spacer and the network output's connection badge.
std::vector<QXMarkupNode> titleBarContent();
// The nickname row, a spacer and the icon button with its popover.
std::vector<QXMarkupNode> identityHeader();
// The note under the "Mode:" row of a Bluetooth device of both directions.
QXMarkupNode outputOnlyNote();
// A divider, the four tabs, a divider.
std::vector<QXMarkupNode> paneTabBar();

// Secondary 11-point text, word-wrapped, with inline markup.
QXMarkupPainter notePainter();
// A wrapping note: a bold "Note:", then `text`.
QXMarkupNode noteLabel(const std::string& text);
// The orange box saying that the device is set to "Output Only".
QXMarkupNode outputOnlyWarningBox();

} // namespace DeviceDetailHeaderMarkup
