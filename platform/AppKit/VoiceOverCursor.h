// platform::appkit::VoiceOverCursor: VoiceOver's cursor moving from element to element, as the system runs it: each
// move onto another element is told to the application on its default notification centre.
#pragma once

// The screen reader is outside this system, so whatever stands for it (a
// tool, a test) moves the cursor here. A move while VoiceOver runs
// (Workspace's "isVoiceOverEnabled") onto an element other than the one
// the cursor is on posts kWorkspaceAccessibilityFocusedElementDidChange-
// Notification on the default centre, with the workspace as object and a
// dictionary holding the element (an AccessibilityElementValue) under
// kAccessibilityFocusedElementKey. Without VoiceOver there is no cursor:
// nothing moves and nothing is posted. The cursor holds its element weakly.
// Main thread.
//
//     Workspace::shared().postVoiceOverEnabled(true);
//     VoiceOverCursor::moveTo(slider->accessibilityObjectPointer());   // posted
//     auto focused = AccessibilityElementValue::fromValue(*notice.userInfo.find(kAccessibilityFocusedElementKey));

#include <memory>

namespace platform::appkit {

class AccessibilityObject;

inline constexpr const char* kWorkspaceAccessibilityFocusedElementDidChangeNotification
    = "NSWorkspaceAccessibilityFocusedElementDidChangeNotification";
inline constexpr const char* kAccessibilityFocusedElementKey = "NSAccessibilityFocusedElementKey";

class VoiceOverCursor {
public:
    // True when the cursor moved (and the move was posted).
    static bool moveTo(const std::shared_ptr<AccessibilityObject>& element);
    // The element the cursor is on; none while VoiceOver is off or once the element has gone.
    static std::shared_ptr<AccessibilityObject> focusedElement();
    // The cursor on nothing, for tests.
    static void reset();

    VoiceOverCursor() = delete;
};

} // namespace platform::appkit
