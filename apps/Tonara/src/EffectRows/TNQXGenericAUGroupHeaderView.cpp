// TNQXGenericAUGroupHeaderView: the header's accessibility and the hand-over of its drag.
#include "TNQXGenericAUGroupHeaderView.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"

#include "QXDrawView.h"
#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXScope.h"
#include "QXSliderMarqueeDragger.h"

using platform::appkit::Event;
using platform::appkit::View;

bool TNQXGenericAUGroupHeaderView::expanded() const
{
    // The cast is there only because the helper lookup takes a mutable view. The view keeps no
    // expansion state of its own: the scope holds it under the model's uid, so each call gives the
    // current answer.
    QXElement* helper = vlHelperMaybe(const_cast<TNQXGenericAUGroupHeaderView&>(*this));
    const auto& model = helper ? helper->model() : nullptr;
    auto scope = model ? model->scope() : nullptr;
    return scope && scope->isExpanded(model->uid());
}

std::string TNQXGenericAUGroupHeaderView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityDisclosureTriangleRole;
}

std::optional<std::string> TNQXGenericAUGroupHeaderView::accessibilityRoleDescription() const
{
    return platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityDisclosureTriangleRole, std::nullopt);
}

std::optional<std::string> TNQXGenericAUGroupHeaderView::accessibilityLabel() const
{
    QXElement* helper = vlHelperMaybe(const_cast<TNQXGenericAUGroupHeaderView&>(*this));
    const auto& model = helper ? helper->model() : nullptr;
    if (!model)
        return std::nullopt;
    // A name that is missing or is not a string gives no label at all, rather than an empty one.
    auto name = QXValueForKeyPath(*model, "name");
    if (!name || !name->string())
        return std::nullopt;
    return *name->string();
}

std::optional<platform::foundation::Value> TNQXGenericAUGroupHeaderView::accessibilityValue() const
{
    return Value(int64_t(expanded() ? 1 : 0));
}

std::optional<std::string> TNQXGenericAUGroupHeaderView::accessibilityHelp() const
{
    return std::string(expanded() ? kExpandedHelp : kCollapsedHelp);
}

bool TNQXGenericAUGroupHeaderView::accessibilityPerformPress()
{
    // The superclass's press comes first, so that a client reading the value in answer to the
    // notification finds the state after the toggle.
    const bool pressed = QXBuilderButtonView::accessibilityPerformPress();
    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(shared_from_this()),
        platform::appkit::kAccessibilityValueChangedNotification);
    return pressed;
}

std::shared_ptr<QXButtonDragger> TNQXGenericAUGroupHeaderView::makeDragger()
{
    return std::make_shared<TNQXGenericAUGroupHeaderDragger>();
}

void TNQXGenericAUGroupHeaderDragger::dragStarted(const Event& event, View& view)
{
    QXButtonDragger::dragStarted(event, view);
    // Kept because the marquee has to start where the button went down, not where the pointer is
    // once the drag is recognised.
    m_mouseDown = event;
}

void TNQXGenericAUGroupHeaderDragger::dragMoved(const Event& event)
{
    QXButtonDragger::dragMoved(event);
    auto header = view();
    // The superclass decides above whether this counts as a drag yet. An empty m_mouseDown means
    // that the drag has already been handed over.
    if (!dragging() || !m_mouseDown || !header)
        return;
    for (auto ancestor = header->superview(); ancestor; ancestor = ancestor->superview()) {
        // An ancestor must be both a marquee host and a draw view. One that fails either test, or
        // returns no dragger, is passed over for the next one up. If none will do, the mouse-down
        // stays held and the next drag event searches again.
        auto* host = dynamic_cast<QXSliderMarqueeHost*>(ancestor.get());
        if (!host || !dynamic_cast<QXDrawView*>(ancestor.get()))
            continue;
        auto marquee = host->makeMarqueeDragger();
        if (!marquee)
            continue;
        // Once per drag: the marquee takes the rest of it.
        const Event mouseDown = *std::exchange(m_mouseDown, std::nullopt);
        marquee->startWithEvent(mouseDown, *ancestor);
        // The event in hand has already been delivered here, so it is passed on by hand, but only
        // if the marquee really became the registered hook on starting.
        if (QXEventHook::registeredHook() == marquee)
            marquee->dispatchEvent(event);
        return;
    }
}
