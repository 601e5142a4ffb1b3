// MWLoginItems: whether an application starts when the user logs in.
#pragma once

// Linux's login items are the user's XDG autostart entries: desktop entries in
// "$XDG_CONFIG_HOME/autostart" (an absolute XDG_CONFIG_HOME, else
// "$HOME/.config"). An application is a login item when that folder holds
// "<bundleIdentifier>.desktop", a regular file whose "[Desktop Entry]" group
// neither says "Hidden=true" (the entry was removed) nor
// "X-GNOME-Autostart-enabled=false" (switched off). Entries the system ships
// for every user are not the user's own and are not read. An entry larger
// than kMWAutostartEntryMaxBytes is no desktop entry and counts as none. Any
// thread.

#include <cstddef>
#include <filesystem>
#include <string_view>

inline constexpr size_t kMWAutostartEntryMaxBytes = 1 << 20;

bool MWIsBundleInLoginItemsWithMatchingIdentifier(std::string_view bundleIdentifier);

// Writes the user's entry "<bundleIdentifier>.desktop" that starts
// `executable` (quoted as desktop entries quote arguments), making the folder
// when needed, in place of any entry of that name. False, writing nothing,
// for an identifier that could leave the folder, an executable path holding a
// line break, or no folder; false when the file cannot be written.
bool MWAddBundleToLoginItems(std::string_view bundleIdentifier, const std::filesystem::path& executable);
// Removes the user's entry; true when none is left afterwards.
bool MWRemoveBundleFromLoginItems(std::string_view bundleIdentifier);

// Whether the text of a desktop entry starts its application: it has a
// "[Desktop Entry]" group that says neither "Hidden=true" nor
// "X-GNOME-Autostart-enabled=false". Lines end at "\n", a "\r" before it is
// ignored, "#" starts a comment line. Any bytes are safe to give it.
bool MWAutostartEntryStarts(std::string_view contents);

// The folder the entries are read from; empty when neither variable names one.
std::filesystem::path MWLoginItemsFolder();
