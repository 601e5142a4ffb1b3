// TNQXSectionResizeDragger: a mouse drag on a section resize handle turned into the main popover controller's
// section resize: begun, moved by the pointer's vertical travel and ended once.
#pragma once

// Main queue only. A drag begins only on an active handle in the main
// popover whose controller lives and agrees to begin; otherwise it is
// finished at once and nothing moves. While it runs, the window's cursor
// rectangles are off and the cursor shows the ways the handle may move;
// each move reports the travel from the start in screen coordinates
// (downwards positive, rounded to whole points with halves away from zero)
// and taps the alignment haptic each time the controller's answer passes
// into or out of a limit. The end, by mouse-up or by the dragger going, is
// reported once, and the cursor and the cursor rectangles are put back.
//
//     "qxDragger": {"nsClass": @class(TNQXSectionResizeDragger)}

#include <memory>

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXGestures.h"
#include "TNQXSectionResizing.h"

class TNQXMainPopoverController;
class TNQXMainPopoverWindow;
class TNQXSectionResizeHandleView;

class TNQXSectionResizeDragger : public QXDragger, public platform::runtime::RuntimeInstance {
public:
    ~TNQXSectionResizeDragger() override;

    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    void dragMoved(const platform::appkit::Event& event) override;
    void dragEnded(const platform::appkit::Event& event) override;

    // The end reported (when a handle was held), the cursor and the window's cursor rectangles put back; a second
    // call finds nothing held and only sets the arrow.
    void finishResize();

    std::shared_ptr<TNQXSectionResizeHandleView> handle() const { return m_handle.lock(); }
    CGPoint dragStartScreen() const { return m_dragStartScreen; }
    SectionResizeLimit resizeLimit() const { return m_resizeLimit; }

    // One step of a resize of `pair`: the travel from `startY` to `currentY` (screen) reported, and a tap when the
    // answer differs from `limit`, which takes the answer.
    static void resizeStep(TNQXMainPopoverController& controller, TNQXSectionResizePair pair, CGFloat startY,
        CGFloat currentY, SectionResizeLimit& limit);

private:
    std::weak_ptr<TNQXSectionResizeHandleView> m_handle;
    std::weak_ptr<TNQXMainPopoverWindow> m_activePopover;
    std::weak_ptr<TNQXMainPopoverController> m_controller;
    CGPoint m_dragStartScreen = CGPointZero;
    SectionResizeLimit m_resizeLimit = SectionResizeLimit::None;
};

// Markup can name the dragger from now on; once is enough.
void TNQXRegisterSectionResizeDragger();
