// TNQXTitleBarMarkup: the main popover's top strip: the pin and width toggles on the left, the title in the middle,
// the Update Available capsule, the Audio Devices button and the options gear on the right, over a background that
// moves the window when dragged and switches the popover's width on a double click.
#pragma once

// Pure builders: everything that changes is bound to the main popover
// model's keys ("isPinned", "windowExpanded", "settingsMenuPresented",
// "updateAvailableVisible"), the toggles' texts computed whenever they are
// read (the pin's from the shared popover state, the width's from
// WindowMode, so their bindings follow the width). Main thread.
//
//     QXMarkupNode strip = TNQXTitleBarMarkup::makeTitleBarAreaMarkup();   // 34 high, the controls row 24

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QXMarkupNode.h"

class MenuItemConvertible;
class QXModelBase;

namespace TNQXTitleBarMarkup {

inline constexpr double kAreaHeight = 34;
inline constexpr double kControlsHeight = 24;

QXMarkupNode makeTitleBarAreaMarkup();
// The controls row, then the title (hidden from assistive technologies).
std::vector<QXMarkupNode> makeTitleBarMarkup();
// The toggles' group (taking the free width), the update and devices group, the options button.
std::vector<QXMarkupNode> makeTitleBarControlsMarkup();
// The pin toggle, the width toggle and a flexible spacer.
std::vector<QXMarkupNode> makeWindowTogglesMarkup();
QXMarkupNode makePinToggleMarkup();
QXMarkupNode makeWidthToggleMarkup();
QXMarkupNode makeOptionsButtonMarkup();
QXMarkupNode makeWindowMoveBackgroundMarkup();

// A flexible spacer, the capsule shown while an update was found, the Audio Devices button.
std::vector<QXMarkupNode> makeTitleBarTrailingItems();
QXMarkupNode makeUpdateCapsuleMarkup();
std::vector<QXMarkupNode> makeUpdateCapsuleContent();
std::vector<QXMarkupNode> makeUpdateBadgeMarkup();

// The toggles' texts as their computed bindings yield them.
std::string pinValueText();
std::string pinToolTipText();
std::string widthValueText();
std::string widthToolTipText();

// The width toggle's icon, 26 × 22: a plain arrow until the popover's animated icon is installed.
using WidthToggleIcon = std::function<QXMarkupNode()>;
WidthToggleIcon& widthToggleIcon();
// The options button's menu: the application's main menu once the application installs it, empty until then.
using OptionsMenu = std::function<std::shared_ptr<MenuItemConvertible>()>;
OptionsMenu& optionsMenu();

} // namespace TNQXTitleBarMarkup
