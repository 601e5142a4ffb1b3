// QXButtonDragger: the press held while the pointer stays on the button.
#include "QXButtonDragger.h"

#include "platform/AppKit/View.h"

#include "QXElement.h"
#include "QXView.h"

// Keeps the pressed state of a button's element in step with the pointer: set at the start,
// recomputed from the pointer's position on each move, and cleared at the end.
void QXButtonDragger::dragStarted(const platform::appkit::Event& event, platform::appkit::View& view)
{
    QXDragger::dragStarted(event, view);
    // Held weakly, so a drag does not keep a removed button alive; later steps then find no view
    // and do nothing.
    m_view = view.weak_from_this();
    if (auto* element = vlHelperMaybe(view))
        element->setPressed(true);
}

void QXButtonDragger::dragEnded(const platform::appkit::Event& event)
{
    QXDragger::dragEnded(event);
    if (auto view = m_view.lock())
        if (auto* element = vlHelperMaybe(*view))
            element->setPressed(false);
}

platform::runtime::HookSlot<void(QXButtonDragger&, const platform::appkit::Event&)>& QXButtonDragger::dragMovedSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXButtonDragger&, const platform::appkit::Event&)>(
        "dragMoved:", [](QXButtonDragger& dragger, const platform::appkit::Event& event) {
            auto view = dragger.view();
            auto* element = view ? vlHelperMaybe(*view) : nullptr;
            if (!element)
                return;
            // The event's location is in window coordinates (a null source view), while bounds()
            // is in the view's own.
            const CGPoint local = view->convertPointFromView(event.locationInWindow, nullptr);
            element->setPressed(CGRectContainsPoint(view->bounds(), local));
        });
    return slot;
}
