// QXAccessibilityFocusSupplying: a view that names the element assistive technologies hear as focused while it holds
// the keyboard.
#pragma once

// A control inside a list row answers with the row, which VoiceOver reads as
// one element; its window asks its first responder so. Main thread.

#include <memory>

namespace platform::appkit {
class AccessibilityObject;
}

class QXAccessibilityFocusSupplying {
public:
    virtual ~QXAccessibilityFocusSupplying() = default;
    // None passes the question on to the window's own answer.
    virtual std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityFocusedUIElement() const = 0;
};
