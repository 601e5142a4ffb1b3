// TNQXSectionResizeDragger: beginning, stepping and finishing a mouse resize of two sections.
#include "TNQXSectionResizeDragger.h"

#include <cmath>
#include <mutex>

#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/WindowCursorRects.h"

#include "AlignmentHaptic.h"
#include "QXClasses.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXSectionResizeHandleView.h"

using platform::appkit::Cursor;
using platform::appkit::Event;

TNQXSectionResizeDragger::~TNQXSectionResizeDragger()
{
    // Covers a dragger dropped in the middle of a drag. After an ordinary end the members are
    // already empty, and this just sets the arrow.
    finishResize();
}

void TNQXSectionResizeDragger::resizeStep(TNQXMainPopoverController& controller, TNQXSectionResizePair pair,
    CGFloat startY, CGFloat currentY, SectionResizeLimit& limit)
{
    // Screen y grows upwards, so start minus current is positive for a downward drag: from 500 to
    // 487.6 gives 12.4, reported as 12. The travel is the total since the start, not the part
    // since the last step.
    const CGFloat delta = std::round(startY - currentY);
    const SectionResizeLimit answer = controller.updateSectionResize(pair, delta);
    // The same answer as last time means no tap, so holding the pointer past a limit taps once.
    if (answer == limit)
        return;
    limit = answer;
    performAlignmentHaptic();
}

void TNQXSectionResizeDragger::dragStarted(const Event& event, platform::appkit::View& view)
{
    auto* handle = dynamic_cast<TNQXSectionResizeHandleView*>(&view);
    const auto inWindow = handle ? handle->window() : nullptr;
    auto popover = std::dynamic_pointer_cast<TNQXMainPopoverWindow>(inWindow);
    auto controller = popover ? popover->controller() : nullptr;
    // A live controller implies a non-null handle, so the later tests may use it. Beginning comes
    // last because it is the one test that starts something; after a refusal no member is set and
    // finishResize() has no resize to end.
    if (!controller || !handle->isActive() || !controller->beginSectionResize(handle->pair())) {
        setFinished(true);
        return;
    }
    m_handle = std::static_pointer_cast<TNQXSectionResizeHandleView>(handle->shared_from_this());
    m_activePopover = popover;
    m_controller = controller;
    // Taken in screen coordinates, since the handle can shift within its window as the sections
    // change size.
    m_dragStartScreen = Event::mouseLocation();
    m_resizeLimit = SectionResizeLimit::None;
    platform::appkit::disableCursorRects(*popover);
    handle->setDragging(true);
    handle->setCursorForAllowedDirections();
    handle->setNeedsDisplay(true);
    QXDragger::dragStarted(event, view);
}

void TNQXSectionResizeDragger::dragMoved(const Event& event)
{
    QXDragger::dragMoved(event);
    auto handle = m_handle.lock();
    auto popover = m_activePopover.lock();
    auto controller = m_controller.lock();
    // Any of the three may go during a drag, as they are held weakly. The finished mark lets the
    // handle view drop this dragger after the call.
    if (!handle || !popover || !controller) {
        setFinished(true);
        finishResize();
        return;
    }
    resizeStep(*controller, handle->pair(), m_dragStartScreen.y, Event::mouseLocation().y, m_resizeLimit);
    handle->setCursorForAllowedDirections();
}

void TNQXSectionResizeDragger::dragEnded(const Event& event)
{
    QXDragger::dragEnded(event);
    finishResize();
}

void TNQXSectionResizeDragger::finishResize()
{
    // The members are emptied before anything is called, so a second or nested call cannot report
    // the end twice.
    const auto handle = std::exchange(m_handle, {}).lock();
    const auto popover = std::exchange(m_activePopover, {}).lock();
    const auto controller = std::exchange(m_controller, {}).lock();
    if (handle) {
        if (popover) {
            if (controller)
                controller->endSectionResize(handle->pair());
            platform::appkit::enableCursorRects(*popover);
        }
        handle->setDragging(false);
        Cursor::arrowCursor().set();
        handle->setNeedsDisplay(true);
    } else if (popover) {
        // The handle is gone but its window lives on, and the cursor rectangles turned off at the
        // start still have to come back.
        platform::appkit::enableCursorRects(*popover);
    }
    Cursor::arrowCursor().set();
}

void TNQXRegisterSectionResizeDragger()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The classes are declared first so that the lookup by name can find this one; without a
        // result no maker is set.
        QXDeclareClasses();
        if (auto cls = QXClass("TNQXSectionResizeDragger"))
            cls->setMaker([] { return std::make_shared<TNQXSectionResizeDragger>(); });
    });
}
