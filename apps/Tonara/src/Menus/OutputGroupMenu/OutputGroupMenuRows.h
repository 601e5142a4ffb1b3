// OutputGroupMenuRows: the markup of an output group's two kinds of row in a device menu, the header (icon, name,
// the disclosure of the members) and a member (icon, name, its volume within the group), and the member's texts.
#pragma once

// The header binds to TNQXOutputGroupMenuHeaderModel, a member to
// TNQXOutputGroupDeviceModel; both are 22 points high, their names cut at the
// tail. The disclosure shows only while the group has members and performs
// the enclosing header model's toggleExpanded(). Main thread.
//
//     QXMarkupView face({header}, 250, 22, [] { return OutputGroupMenuRows::headerRowMarkup(); });

#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNQXOutputGroupDeviceModel;

namespace OutputGroupMenuRows {

inline constexpr double kRowHeight = 22;
inline constexpr double kMemberIndent = 26;
inline constexpr const char* kDisclosureSymbol = "slider.horizontal.3";
// The symbol drawn at 23/30 of its size when cut out of the filled square.
inline constexpr double kExpandedSymbolScale = 23.0 / 30.0;

std::vector<QXMarkupNode> headerRowMarkup();
std::vector<QXMarkupNode> memberRowMarkup();

// Over the member's device's name, empty once the device went.
std::string memberVolumeTitle(const TNQXOutputGroupDeviceModel& member);
std::string memberVolumeToolTip(const TNQXOutputGroupDeviceModel& member);
// "Connecting", "Available" or "Not Connected".
std::string memberStatusText(const TNQXOutputGroupDeviceModel& member);

} // namespace OutputGroupMenuRows
