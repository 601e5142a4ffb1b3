// accessibilityFocusRecord: the view that VoiceOver's focus last moved to, as the lists noted it, with the window's
// first responder of that moment.
#pragma once

// One record for the process, held weakly: a view or responder that goes
// away reads as none. The lists set it when VoiceOver lands on one of their
// rows or controls; controls that move the keyboard focus themselves (a
// segment row under the arrow keys) read it to leave VoiceOver's own cursor
// alone. Main thread.
//
//     setAccessibilityFocusRecord(row, window->firstResponder());
//     if (auto focused = accessibilityFocusRecord().view.lock(); focused && focused != segment) ...

#include <memory>

namespace platform::appkit {
class Responder;
class View;
}

struct QXAccessibilityFocusRecord {
    std::weak_ptr<platform::appkit::View> view;
    std::weak_ptr<platform::appkit::Responder> firstResponder;
};

QXAccessibilityFocusRecord accessibilityFocusRecord();
void setAccessibilityFocusRecord(
    const std::shared_ptr<platform::appkit::View>& view, const std::shared_ptr<platform::appkit::Responder>& firstResponder);
// Forgets the record (a test's clean slate, or VoiceOver stopping).
void clearAccessibilityFocusRecord();
