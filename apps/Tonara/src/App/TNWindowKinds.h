// TNWindowKinds: the kinds of window the application's level rules tell apart, and which of them may hide when the
// application deactivates.
#pragma once

// A window's kind is its controller's type name (the framework windows, the
// driver manager) or its class (markup windows, the main popover); the
// permissions framework's window carries its kind in its class name, as it
// is its own controller. Main thread.

#include "platform/AppKit/Window.h"

#include <string_view>

inline constexpr const char* TNSystemSettingsBundleIdentifier = "com.apple.systempreferences";
// The title of the devices window, which stays while settings mode is on.
inline constexpr const char* TNAudioDevicesWindowTitle = "Audio Devices";

// The controller types of the framework windows the rules know.
inline constexpr std::string_view TNAlertMessageControllerType = "MWMessage";
inline constexpr std::string_view TNErrorWindowControllerType = "MWErrorWindow";
inline constexpr std::string_view TNWebWindowControllerType = "MWWebWindow";
inline constexpr std::string_view TNSupportWindowControllerType = "MWSupportWindow";
inline constexpr std::string_view TNReleaseNotesWindowControllerType = "MWReleaseNotesWindow";
inline constexpr std::string_view TNDriverManagerWindowControllerType = "ORBManagerWindow";

bool tnIsAlertMessage(const platform::appkit::Window& window);
// The permissions framework's window: its controller's (or its own) type name contains "CYPermissionsWindow".
bool tnIsPermissionWindow(const platform::appkit::Window& window);
bool tnIsDriverManagerWindow(const platform::appkit::Window& window);
bool tnIsSupportWindow(const platform::appkit::Window& window);
bool tnIsMainPopoverWindow(const platform::appkit::Window& window);
bool tnIsMarkupWindow(const platform::appkit::Window& window);
// Listed in the Windows menu, an error or web window, or a markup window: the windows whose level the rules set.
bool tnIsManagedWindow(const platform::appkit::Window& window);
// False for layer-animation windows, the devices window while settings mode is on, permission windows, the
// driver manager, the release notes and the support window; else whether the window is listed in the Windows menu.
bool tnMayHideOnDeactivate(const platform::appkit::Window& window, bool settingsModeActive);
