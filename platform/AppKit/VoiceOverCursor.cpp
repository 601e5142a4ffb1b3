#include "platform/AppKit/VoiceOverCursor.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"

namespace platform::appkit {

namespace {

std::weak_ptr<AccessibilityObject>& cursorElement()
{
    static auto* element = new std::weak_ptr<AccessibilityObject>();
    return *element;
}

} // namespace

bool VoiceOverCursor::moveTo(const std::shared_ptr<AccessibilityObject>& element)
{
    if (!Workspace::shared().isVoiceOverEnabled()) {
        // A VoiceOver started again starts on nothing.
        cursorElement().reset();
        return false;
    }
    if (!element || cursorElement().lock() == element)
        return false;
    cursorElement() = element;
    // The workspace is the sender, as the system's own notice has it; observers match it by name.
    observation::NotificationCenter::defaultCenter().post(kWorkspaceAccessibilityFocusedElementDidChangeNotification,
        std::shared_ptr<void>(&Workspace::shared(), [](void*) { }),
        foundation::Value(foundation::Dictionary {{kAccessibilityFocusedElementKey, AccessibilityElementValue::make(element)}}));
    return true;
}

std::shared_ptr<AccessibilityObject> VoiceOverCursor::focusedElement()
{
    return Workspace::shared().isVoiceOverEnabled() ? cursorElement().lock() : nullptr;
}

void VoiceOverCursor::reset()
{
    cursorElement().reset();
}

} // namespace platform::appkit
