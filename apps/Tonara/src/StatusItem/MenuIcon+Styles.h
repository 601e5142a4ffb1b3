// MenuIcon+Styles: the menu-bar icon's styles by their stored text, their titles in the settings window, and the
// preview image of each.
#pragma once

// The style itself and its storage under "menuBarIcon" are the preferences'
// (TNPreferences.h). Main thread for the previews (the device style asks the
// device manager); the rest is pure.
//
//     auto style = menuIconFromRawValue("speaker");        // MenuIcon::speaker; "Speaker" gives none
//     auto preview = menuIconImage(MenuIcon::device);      // the system output's icon, 18 × 18

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TNPreferences.h"
#include "platform/AppKit/SymbolImage.h"

// The three styles in the order the settings window lists them.
inline constexpr std::array<MenuIcon, 3> kAllMenuIcons {MenuIcon::icon, MenuIcon::speaker, MenuIcon::device};

// Exactly "icon", "speaker" or "device"; another letter case or any other text gives none.
std::optional<MenuIcon> menuIconFromRawValue(std::string_view raw);
std::string menuIconRawValue(MenuIcon style);
// "Speaker (Tonara)", "Speaker (System)", "Match Output Device".
std::string menuIconTitle(MenuIcon style);

// The style's preview, made afresh at each call: the bundle's "menubar-icon" as a template (none when the bundle
// lacks it), the system's "speaker.wave.3.fill", or the template icon of the device that is the system output now,
// 18 × 18 points (none without an output or an icon).
std::shared_ptr<const platform::appkit::SymbolImage> menuIconImage(MenuIcon style);
