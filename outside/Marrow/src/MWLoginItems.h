// MWLoginItems: whether an application starts when the user logs in.
#pragma once

// Linux's login items are the user's XDG autostart entries: desktop entries in
// "$XDG_CONFIG_HOME/autostart" (an absolute XDG_CONFIG_HOME, else
// "$HOME/.config"). An application is a login item when that folder holds
// "<bundleIdentifier>.desktop", a regular file whose "[Desktop Entry]" group
// neither says "Hidden=true" (the entry was removed) nor
// "X-GNOME-Autostart-enabled=false" (switched off). Entries the system ships
// for every user are not the user's own and are not read. Any thread.

#include <filesystem>
#include <string_view>

bool MWIsBundleInLoginItemsWithMatchingIdentifier(std::string_view bundleIdentifier);

// The folder the entries are read from; empty when neither variable names one.
std::filesystem::path MWLoginItemsFolder();
