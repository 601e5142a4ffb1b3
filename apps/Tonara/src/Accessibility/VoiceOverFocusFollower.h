// VoiceOverFocusFollower: keyboard focus that follows VoiceOver's cursor through the application's windows.
#pragma once

// Installed once, when launching has finished, for the life of the process.
// At each move of VoiceOver's focus it remembers the view that has it, tells
// a list that VoiceOver landed on it, keeps the focused element in sight and
// makes the matching view first responder, unless the focus is inside it
// already, its field editor edits it, or a list holds the focus. Only the
// first two happen while VoiceOver is off. Main thread.

#include <memory>

#include "platform/AppKit/VoiceOverCursor.h"
#include "platform/Observation/NotificationCenter.h"

namespace platform::appkit {
class View;
}

// Who posts it: the system, for VoiceOver (platform::appkit::VoiceOverCursor). The user information is
// a dictionary that holds the focused element under kAccessibilityFocusedElementKey.
using platform::appkit::kAccessibilityFocusedElementKey;
using platform::appkit::kWorkspaceAccessibilityFocusedElementDidChangeNotification;

// Installs VoiceOver's action hooks and the observer, once; later calls do nothing.
void installAccessibilityFocusFollower();
// The observer's handler.
void accessibilityFocusedElementDidChange(const platform::observation::Notification& notification);
// The view VoiceOver's focus was on at the last notice; none once it is released.
std::shared_ptr<platform::appkit::View> lastAccessibilityFocusedView();
