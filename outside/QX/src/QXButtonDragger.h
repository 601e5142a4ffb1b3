// QXButtonDragger: the dragger a button tracks its press with, from the press to the release.
#pragma once

// Main thread. A press on the button starts it with the button as its view;
// each drag event goes through dragMovedSlot() ("dragMoved:"), whose
// original keeps the button's element pressed while the pointer is inside
// the button's bounds, so that code may widen where a press holds.
//
//     auto dragger = std::make_shared<QXButtonDragger>();
//     dragger->dragStarted(mouseDown, *button);
//     dragger->dragMoved(drag);   // pressed while inside

#include <memory>

#include "platform/ObjectRuntime/HookSlot.h"

#include "QXGestures.h"

class QXButtonDragger : public QXDragger {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void dragMoved(const platform::appkit::Event& event) override { dragMovedSlot()(*this, event); }
    void dragEnded(const platform::appkit::Event& event) override;
    static platform::runtime::HookSlot<void(QXButtonDragger&, const platform::appkit::Event&)>& dragMovedSlot();

    // The button being pressed; none before a press or once it is gone.
    std::shared_ptr<platform::appkit::View> view() const { return m_view.lock(); }

private:
    std::weak_ptr<platform::appkit::View> m_view;
};
