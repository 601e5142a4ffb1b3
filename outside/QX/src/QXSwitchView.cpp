// QXSwitchView: the knob's glide, the drag's fraction and its settling, and the written value.
#include "QXSwitchView.h"

#include <algorithm>

#include "platform/AppKit/AccessibilityNotifications.h"

#include "QXElement.h"
#include "QXPainter.h"

namespace {
constexpr uint16_t kSpaceKeyCode = 49;
}

QXSwitchView::QXSwitchView(CGRect frame)
    : QXDrawView(frame)
{
    vlHelper().setPainterList({"qxBackPainter", "qxTrackPainter", "qxKnobPainter", "qxForePainter", "qxExtraPainter"});
}

bool QXSwitchView::value() const
{
    auto shown = vlViewValue();
    return shown && shown->boolValue().value_or(false);
}

double QXSwitchView::knobValue() const
{
    auto glide = const_cast<QXSwitchView*>(this)->vlHelper().glideValueForPainterKey(m_knobKey);
    return glide.value_or(value() ? 1 : 0);
}

bool QXSwitchView::vlSetViewValue(const std::optional<Value>& shown)
{
    const bool before = value();
    if (!QXDrawView::vlSetViewValue(shown))
        return false;
    // A drag keeps the knob under the pointer; its settling glides it.
    if (!m_dragging && value() != before) {
        // The first glide sets off from where the knob was shown.
        if (!vlHelper().glideValueForPainterKey(m_knobKey))
            vlHelper().snapGlideValue(before ? 1 : 0, m_knobKey);
        vlHelper().glideValue(value() ? 1 : 0, m_knobKey);
    }
    return true;
}

void QXSwitchView::dragToFraction(double fraction)
{
    if (vlHelper().locked())
        return;
    m_dragging = true;
    vlHelper().snapGlideValue(std::clamp(fraction, 0.0, 1.0), m_knobKey);
}

void QXSwitchView::settleDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    const bool on = knobValue() >= 0.5;
    vlHelper().glideValue(on ? 1 : 0, m_knobKey);
    if (on != value())
        write(on);
}

void QXSwitchView::toggle()
{
    if (vlHelper().locked())
        return;
    write(!value());
}

void QXSwitchView::write(bool on)
{
    // Without a model to take it, the switch still shows what was asked.
    if (!vlHelper().editModelValue(Value(on), true))
        vlSetViewValue(Value(on));
}

void QXSwitchView::mouseDown(const platform::appkit::Event&)
{
    toggle();
}

void QXSwitchView::keyDown(const platform::appkit::Event& event)
{
    if (event.keyCode != kSpaceKeyCode) {
        QXDrawView::keyDown(event);
        return;
    }
    toggleAnnouncing();
}

std::optional<QXSwitchView::Value> QXSwitchView::accessibilityValue() const
{
    if (auto told = QXDrawView::accessibilityValue())
        return told;
    return Value(value() ? "On" : "Off");
}

bool QXSwitchView::accessibilityPerformPress()
{
    if (vlHelper().locked())
        return false;
    toggleAnnouncing();
    return true;
}

void QXSwitchView::toggleAnnouncing()
{
    if (vlHelper().locked())
        return;
    toggle();
    if (auto self = weak_from_this().lock())
        platform::appkit::postAccessibilityNotification(
            platform::appkit::AccessibilityElement::view(self), platform::appkit::kAccessibilityValueChangedNotification);
}

void QXSwitchView::drawContent() const
{
    const CGRect area = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
    if (auto track = painter("qxTrackPainter"))
        track->drawInRect(area, Value(knobValue()));
    // A knob that is one of the draw view's own painters is drawn there, once.
    if (m_knobKey == "qxBackPainter" || m_knobKey == "qxForePainter" || m_knobKey == "qxExtraPainter")
        return;
    if (auto knob = painter(m_knobKey))
        knob->drawInRect(area, Value(knobValue()));
}
