// TNQXSystemCheckBoxLabelView: the press on the label, tracked until its release, that clicks the check box beside it.
#include "TNQXSystemCheckBoxLabelView.h"

#include "platform/AppKit/Application.h"

#include "TNQXSystemCheckBoxButton.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;

// Looks the box up afresh on each call, so nothing is held between presses. With two boxes under
// one superview, the first in subview order is the one found.
std::shared_ptr<TNQXSystemCheckBoxButton> TNQXSystemCheckBoxLabelView::checkBox() const
{
    auto parent = superview();
    if (!parent)
        return nullptr;
    for (const auto& sibling : parent->subviews())
        if (auto box = std::dynamic_pointer_cast<TNQXSystemCheckBoxButton>(sibling))
            return box;
    return nullptr;
}

void TNQXSystemCheckBoxLabelView::mouseDown(const Event& event)
{
    auto box = checkBox();
    if (!box || !box->isEnabled() || !window()) {
        QXLabelView::mouseDown(event);
        return;
    }
    const auto inside = [this](const Event& at) {
        return CGRectContainsPoint(bounds(), convertPointFromView(at.locationInWindow, nullptr));
    };
    bool over = true;
    bool released = false;
    // The box is lit before the first event arrives, as the press itself was on the label.
    box->setHighlighted(true);
    while (auto next = Application::shared().nextLeftMouseTrackingEvent()) {
        // Worked out for the release as well, so where the pointer is let go decides, not where it
        // was last dragged.
        over = inside(*next);
        box->setHighlighted(over);
        if (next->type == EventType::LeftMouseUp) {
            released = true;
            break;
        }
    }
    // Runs however the loop ended, so the box cannot stay lit when events run out without a
    // release.
    box->setHighlighted(false);
    if (released && over)
        box->performClick();
}
