// QXSliderDragger: the knob under the pointer, written as it moves and committed once at the end.
#include "QXSliderDragger.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXSliderView.h"

// Carries a slider through one drag. Each pointer position becomes a value that moves the knob and
// is written uncommitted, and the release writes the last such value again as committed. The
// slider is held weakly, so each step after the start must cope with it being gone.
void QXSliderDragger::dragStarted(const platform::appkit::Event& event, platform::appkit::View& view)
{
    QXDragger::dragStarted(event, view);
    m_lastValue.reset();
    auto* slider = dynamic_cast<QXSliderView*>(&view);
    if (!slider) {
        // Nothing here to drag.
        setFinished(true);
        return;
    }
    m_slider = std::static_pointer_cast<QXSliderView>(slider->shared_from_this());
    follow(event);
}

void QXSliderDragger::dragMoved(const platform::appkit::Event& event)
{
    QXDragger::dragMoved(event);
    if (dragging())
        follow(event);
}

void QXSliderDragger::dragEnded(const platform::appkit::Event& event)
{
    // Read before the base class handles the end, so the test below sees the state the drag had
    // until then.
    const bool wasDragging = dragging();
    QXDragger::dragEnded(event);
    auto slider = m_slider.lock();
    // The release position itself is not followed; what gets committed is the value from the last
    // press or drag.
    if (!wasDragging || !slider || !m_lastValue)
        return;
    slider->vlHelper().editModelValue(platform::foundation::Value(*m_lastValue), true);
}

bool QXSliderDragger::dragCancelled()
{
    // What the drag wrote stays, uncommitted, as an abandoned edit does.
    return QXDragger::dragCancelled();
}

std::shared_ptr<platform::appkit::Window> QXSliderDragger::window() const
{
    auto slider = m_slider.lock();
    return slider ? slider->window() : nullptr;
}

void QXSliderDragger::follow(const platform::appkit::Event& event)
{
    auto slider = m_slider.lock();
    if (!slider)
        return;
    const CGPoint point = slider->convertPointFromView(event.locationInWindow, nullptr);
    // Clamping comes last, so a detent cannot carry the value out of range.
    const double value = slider->clampedValue(slider->applyDetentsToValue(slider->valueFromPosition(point)));
    slider->setKnobValue(value);
    // Positions that snap to the same detent are written once. After the reset at the start, the
    // empty optional equals no number, so the press is written even if it repeats the previous
    // drag's value.
    if (m_lastValue == value)
        return;
    m_lastValue = value;
    slider->vlHelper().editModelValue(platform::foundation::Value(value), false);
}
