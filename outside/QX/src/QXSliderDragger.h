// QXSliderDragger: the dragger a slider's knob follows the pointer with, from the press to the release.
#pragma once

// Main thread. The slider starts it at the mouse-down (dragStarted, the
// slider as its view), sends it each drag (dragMoved) and the mouse-up
// (dragEnded), or dragCancelled when the drag is abandoned; after the end
// or the cancel the drag's event hook ends (hookEnded). Each position sets
// the knob to the detent-snapped value under the pointer and writes it
// uncommitted; the end commits the last value. A subclass adds its part
// after the base's.
//
//     auto dragger = slider->makeDragger();
//     dragger->dragStarted(press, *slider);   // the knob jumps to the press
//     dragger->dragEnded(release);            // committed once

#include <memory>
#include <optional>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXGestures.h"

class QXSliderView;

namespace platform::appkit {
class Window;
}

class QXSliderDragger : public QXDragger, public platform::runtime::RuntimeInstance {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void dragMoved(const platform::appkit::Event& event) override;
    void dragEnded(const platform::appkit::Event& event) override;
    bool dragCancelled() override;
    // The drag's hook ended, after its end or its cancel; nothing here.
    virtual void hookEnded() { }
    bool isDirectValueManipulation() const override { return true; }

    // The slider dragged; none before a start or once it is gone.
    std::shared_ptr<QXSliderView> slider() const { return m_slider.lock(); }
    // The dragged slider's window, or none.
    std::shared_ptr<platform::appkit::Window> window() const;

private:
    void follow(const platform::appkit::Event& event);

    std::weak_ptr<QXSliderView> m_slider;
    std::optional<double> m_lastValue;
};
