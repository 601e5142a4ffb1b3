/*
 * Binds a parameter item to the named parts of a flex layout and hands the keys typed at its
 * slider to PXGenericAUTyping. Attaching to a model copies the item's widths, range, default and
 * choices into the parts, while a later change of width recomputes only the inset. The typed entry
 * lives on the item, not here; the row ends it by watching its window's first responder, an
 * observation renewed on each move to a window.
 */
#include "PXGenericAUParameterRow.h"

#include "PXGenericAUItems.h"
#include "PXGenericAUListRules.h"
#include "PXGenericAUTyping.h"
#include "QXElement.h"
#include "QXLabelView.h"
#include "QXPopupMenuView.h"
#include "QXSliderView.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Window.h"

using platform::foundation::Value;

namespace {

// Gives `part` the fixed width `width`; a width of 0 or less, or the one it has, changes nothing.
bool setFlexWidth(const std::shared_ptr<QXView>& part, double width)
{
    // A part that the row's markup does not make arrives as null, so callers pass on the result of
    // a lookup by name unchecked.
    if (!part || width <= 0)
        return false;
    const auto& layout = part->vlFlexLayout();
    QXFlexStyle style = layout->style();
    const QXFlexLength fixed {QXFlexLength::Kind::Fixed, width};
    // An equal width counts as no change, so configuring the row again does not ask for another
    // layout.
    if (style.size[0] == fixed)
        return false;
    style.size[0] = fixed;
    layout->setStyle(std::move(style));
    return true;
}

} // namespace

void PXGenericAUParameterRow::registerInfoClass()
{
    QXRegisterInfoClass("PXGenericAUParameterRow", [] { return std::make_shared<PXGenericAUParameterRow>(); });
}

std::shared_ptr<PXGenericAUParameter> PXGenericAUParameterRow::parameter() const
{
    // The const_cast is there to reach vlHelper() from a const method. No model, or a model of
    // another kind, gives null, which the callers here check for.
    return std::dynamic_pointer_cast<PXGenericAUParameter>(const_cast<PXGenericAUParameterRow*>(this)->vlHelper().model());
}

std::shared_ptr<QXSliderView> PXGenericAUParameterRow::slider()
{
    return std::dynamic_pointer_cast<QXSliderView>(vlSubviewWithName(*this, "slider"));
}

void PXGenericAUParameterRow::vlDidAttachToModel()
{
    QXFlexHostView::vlDidAttachToModel();
    // Lays out at once, but only when a width or the inset really changed.
    if (configureFromItem())
        vlLayoutFlexNow();
}

bool PXGenericAUParameterRow::configureFromItem()
{
    const auto item = parameter();
    if (!item || subviews().empty())
        return false;
    bool dirty = applyCentringInset();
    // `|=` rather than `||`, which would skip the remaining widths once one step had reported a
    // change.
    dirty |= setFlexWidth(vlSubviewWithName(*this, "label"), item->labelWidth);
    const auto readout = vlSubviewWithName(*this, "readout");
    dirty |= setFlexWidth(readout, item->readoutWidth);
    if (const auto control = slider()) {
        control->setRange(item->minValue, item->maxValue);
        control->setDefaultViewValue(Value(double(item->defaultValue)));
    }
    if (const auto label = std::dynamic_pointer_cast<QXLabelView>(readout))
        label->setClickValue(Value(double(item->defaultValue)));
    if (const auto popup = std::dynamic_pointer_cast<QXPopupMenuView>(vlSubviewWithName(*this, "popupMenu"))) {
        // A menu that already has items keeps them when the row is configured again; the spoken
        // title is set each time.
        if (popup->menuItems().empty())
            popup->setMenuItems(item->menuItems);
        popup->setAccessibilityTitle(item->axTitle());
    }
    if (dirty)
        vlFlexLayout()->markNeedsLayout();
    return dirty;
}

bool PXGenericAUParameterRow::applyCentringInset()
{
    const auto item = parameter();
    if (!item)
        return false;
    const double left = PXGenericAUListRules::centringInset(bounds().size.width, item->blockWidth, item->indent);
    const auto& layout = vlFlexLayout();
    QXFlexStyle style = layout->style();
    if (style.insets.left == left)
        return false;
    style.insets.left = left;
    layout->setStyle(std::move(style));
    return true;
}

void PXGenericAUParameterRow::viewFrameDidChange(CGRect oldFrame)
{
    // The inset first, so that the host's own pass at the new size already centres the block.
    const bool widthChanged = oldFrame.size.width != frame().size.width;
    if (widthChanged)
        applyCentringInset();
    QXFlexHostView::viewFrameDidChange(oldFrame);
}

PXGenericAUParameterRow::~PXGenericAUParameterRow()
{
    // The window can outlive the row, so the observer is taken off it here.
    observeWindow(nullptr);
}

std::shared_ptr<QXSliderView> PXGenericAUParameterRow::focusedSlider()
{
    auto control = slider();
    const auto owner = window();
    // Any failed condition gives null, and PXGenericAUTyping::claimsTypedKey claims nothing for a
    // null slider. Focus on another part of the row therefore types nothing.
    if (!control || !owner || owner->firstResponder() != control || control->vlHelper().locked())
        return nullptr;
    return control;
}

bool PXGenericAUParameterRow::claimsTypedKey(const platform::appkit::Event& event)
{
    const auto item = parameter();
    return item && PXGenericAUTyping::claimsTypedKey(event, focusedSlider().get(), *item);
}

void PXGenericAUParameterRow::keyDown(const platform::appkit::Event& event)
{
    const auto item = parameter();
    // The claim is tested here too, because handleKey takes claimed keys only and an unclaimed one
    // must still reach the base class.
    if (!item || !claimsTypedKey(event)) {
        QXFlexHostView::keyDown(event);
        return;
    }
    const auto control = focusedSlider();
    const auto outcome = PXGenericAUTyping::handleKey(event, *item, control);
    // Posted for an applied entry, not for each keystroke: typing 1, 2 and Return posts once, at
    // Return.
    if (outcome.valueChanged && control)
        platform::appkit::postAccessibilityNotification(
            platform::appkit::AccessibilityElement::view(control), platform::appkit::kAccessibilityValueChangedNotification);
}

void PXGenericAUParameterRow::endTyping()
{
    if (const auto item = parameter())
        PXGenericAUTyping::endTyping(*item);
}

void PXGenericAUParameterRow::viewDidMoveToWindow()
{
    QXFlexHostView::viewDidMoveToWindow();
    // Leaving a window ends what was typed in it.
    endTyping();
    // Outside a window this passes null, which only drops the old observation.
    observeWindow(window());
}

void PXGenericAUParameterRow::observeWindow(const std::shared_ptr<platform::appkit::Window>& window)
{
    // The old window is held weakly and may be gone, in which case there is nothing to remove the
    // observer from. Removal comes before the reset below, as it needs the observation.
    if (auto old = m_observedWindow.lock(); old && m_firstResponderObservation)
        old->removeObserver(m_firstResponderObservation);
    m_firstResponderObservation.reset();
    m_observedWindow = window;
    if (!window)
        return;
    // The window's observation keeps this callback, so strong captures would let it hold the row,
    // and the window itself, alive.
    std::weak_ptr<platform::appkit::View> weak = weak_from_this();
    std::weak_ptr<platform::appkit::Window> weakWindow = window;
    m_firstResponderObservation = window->observe("firstResponder", 0, [weak, weakWindow](const auto&) {
        auto self = std::static_pointer_cast<PXGenericAUParameterRow>(weak.lock());
        auto owner = weakWindow.lock();
        if (!self || !owner)
            return;
        const auto control = self->slider();
        // Compares with slider() rather than focusedSlider(), so a slider that is locked but keeps
        // the focus does not end the entry here. Focus moving to another part of the same row
        // does.
        if (!control || owner->firstResponder() != control)
            self->endTyping();
    });
}
