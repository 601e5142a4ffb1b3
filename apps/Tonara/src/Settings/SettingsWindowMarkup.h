// SettingsWindowMarkup: the Settings window's content: the toolbar band of three tabs over its material, and below it
// the General, Appearance and Audio panes, each shown while its tab is selected.
#pragma once

// Markup values over TNQXSettingsModel's keys, built on the main thread. A
// pane's content is built the first time it shows and kept. Because a tab
// change passes through no tab at all, the old pane fades out before the
// new one fades in.
//
//     QXMarkupNode root = settingsWindowMarkup();   // the window controller's root node

#include <memory>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "QXMarkupNode.h"

class MenuView;

inline constexpr double kSettingsToolbarHeight = 115;
inline constexpr double kSettingsPaneWidth = 440;

QXMarkupNode settingsWindowMarkup();
std::vector<QXMarkupNode> generalPaneMarkup();
std::vector<QXMarkupNode> appearancePaneMarkup();
std::vector<QXMarkupNode> audioPaneMarkup();

// The "Check For:" pop-up's two channels, the chosen one checked; a choice writes it (even when chosen already) and
// starts a version check without a window.
std::shared_ptr<const MenuView> updateChannelMenu();
// "Check Now…": the application controller looks for developer news with Option held, else for a new version.
void checkNow();

// The nine accent colours, each with its swatch, "Match System" apart by a separator, the stored one checked; a
// choice stores and applies it.
std::shared_ptr<const MenuView> accentColorMenu();
// The three menu-bar icon styles with their pictures, the stored one checked; a choice stores it.
std::shared_ptr<const MenuView> menuBarIconMenu();

// The part of a backdrop's bounds it paints: all but the toolbar's band at the top (none when the band covers it).
CGRect settingsBackdropPaintedRect(CGRect bounds, bool flipped);
